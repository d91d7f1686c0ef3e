#include "logcapture.h"

#include <sstream>

#include "childprocess.h"
#include "zemkologger.h"

LogCapture::LogCapture(int level)
{
    ZemkoLogger::SetLogFile(m_dir.File("agent.log"));
    ZemkoLogger::SetLogLevel(level);
}

LogCapture::~LogCapture()
{
    ZemkoLogger::SetLogLevel(LogOff);
}

std::string LogCapture::Text() const
{
    return ReadFileText(m_dir.File("agent.log"));
}

int LogCapture::Count(int level, const std::string& fragment) const
{
    const std::string tag = "Level= " + std::to_string(level) + ",";
    std::istringstream in(Text());
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(tag) != std::string::npos && line.find(fragment) != std::string::npos;
    return count;
}
