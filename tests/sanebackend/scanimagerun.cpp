#include "scanimagerun.h"

#include <chrono>

#include "childprocess.h"

ScanimageRun RunScanimage(const SaneConfigDir& sane, const std::vector<std::string>& args, int timeoutMs)
{
    const std::string log = sane.File("scanimage.log");
    const auto started = std::chrono::steady_clock::now();
    ChildProcess scanimage;
    ScanimageRun run;
    if (!scanimage.Start("/usr/bin/scanimage", "scanimage", args, sane.Environment(), log))
        return run;
    run.ended = scanimage.Wait(timeoutMs);
    run.elapsedMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    if (!run.ended)
        scanimage.Kill();
    run.exitCode = run.ended && scanimage.Exited() ? scanimage.ExitCode() : -1;
    run.signal = run.ended && scanimage.Signaled() ? scanimage.TermSignal() : 0;
    run.output = ReadFileText(log);
    return run;
}
