/*
 * Runs the fax service script under Python and reads back the journal it keeps in the store
 * folder, so tests can check which requests arrived.
 */
#include "faxserviceprocess.h"

#include <QJsonDocument>
#include <QString>

#include <sstream>

bool FaxServiceProcess::Start(const std::vector<std::string>& options)
{
    std::vector<std::string> all = {"--store", StoreDir()};
    // The caller's options follow the store folder on the command line.
    all.insert(all.end(), options.begin(), options.end());
    return m_service.Start(PYTHON3_PROGRAM, FAXSERVICE_SCRIPT, all, m_dir.Path());
}

void FaxServiceProcess::Stop()
{
    m_service.Stop();
}

std::string FaxServiceProcess::Url(const std::string& scheme, const std::string& host) const
{
    return scheme + "://" + host + ":" + std::to_string(Port()) + "/services/zemkoplugin";
}

std::vector<QJsonObject> FaxServiceProcess::Journal() const
{
    std::vector<QJsonObject> entries;
    std::istringstream lines(ReadFileText(StoreDir() + "/journal.jsonl"));
    // A line that is not a JSON object still adds an empty entry, so entries keep matching lines.
    for (std::string line; std::getline(lines, line);)
        entries.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return entries;
}

std::string FaxServiceProcess::Output() const
{
    return m_service.Output();
}

bool FaxServiceProcess::Control(const std::string& json)
{
    return m_service.Control(json);
}
