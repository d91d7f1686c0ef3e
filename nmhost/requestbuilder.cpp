#include "requestbuilder.h"

#include <QJsonValue>
#include <cmath>

namespace {

constexpr int32_t kFaxTypeGray = 1;
constexpr int32_t kFaxTypeColor = 2;

} // namespace

bool CRequestBuilder::Build(const QString& method, const QJsonObject& args, IpcRequest& request, QString& error)
{
    request = InitIpcRequest();
    if (method == QLatin1String("DoScan"))
        return Scan(args, request, error);
    if (method == QLatin1String("DoPrint"))
        return Print(args, request, error);
    if (method == QLatin1String("StopScan"))
        return Stop(args, request, error);
    if (method == QLatin1String("SelectScanner")) {
        request.nCmd = ZEMKO_CLIENT_CMD_SELECT_SCANNER;
        return true;
    }
    error = QStringLiteral("unknown method");
    return false;
}

bool CRequestBuilder::IntArgument(const QJsonObject& args, const char* name, int32_t& value, QString& error)
{
    QJsonValue item = args.value(QLatin1String(name));
    double number = item.toDouble(NAN);
    if (!item.isDouble() || std::trunc(number) != number || number < INT32_MIN || number > INT32_MAX) {
        error = QStringLiteral("%1 is no 32-bit integer").arg(QLatin1String(name));
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool CRequestBuilder::TextArgument(const QJsonObject& args, const char* name, size_t maxBytes, std::string& text,
                                   QString& error)
{
    QJsonValue item = args.value(QLatin1String(name));
    text = item.toString().toStdString();
    if (!item.isString() || text.empty() || text.size() > maxBytes) {
        error = QStringLiteral("%1 must have 1 to %2 bytes").arg(QLatin1String(name)).arg(maxBytes);
        return false;
    }
    return true;
}

bool CRequestBuilder::Scan(const QJsonObject& args, IpcRequest& request, QString& error)
{
    std::string apiKey;
    if (!TextArgument(args, "apiKey", ZEMKO_APIKEY_SIZE - 1, apiKey, error) ||
        !IntArgument(args, "jobId", request.nJobId, error) ||
        !IntArgument(args, "messageId", request.nMessageId, error) ||
        !IntArgument(args, "faxType", request.nFaxType, error))
        return false;
    if (request.nMessageId < 0 || (request.nFaxType != kFaxTypeGray && request.nFaxType != kFaxTypeColor)) {
        error = QStringLiteral("messageId or faxType out of range");
        return false;
    }
    request.nCmd = ZEMKO_CLIENT_CMD_SCAN;
    FillNarrowField(request.szApikey, apiKey);
    return true;
}

bool CRequestBuilder::Print(const QJsonObject& args, IpcRequest& request, QString& error)
{
    std::string apiKey;
    std::string printCmd;
    if (!TextArgument(args, "apiKey", ZEMKO_APIKEY_SIZE - 1, apiKey, error) ||
        !TextArgument(args, "printingRequest", ZEMKO_PRINTCMD_SIZE - 1, printCmd, error))
        return false;
    request.nCmd = ZEMKO_CLIENT_CMD_PRINT;
    FillNarrowField(request.szApikey, apiKey);
    FillNarrowField(request.szPrintCmd, printCmd);
    return true;
}

bool CRequestBuilder::Stop(const QJsonObject& args, IpcRequest& request, QString& error)
{
    if (!IntArgument(args, "jobId", request.nJobId, error))
        return false;
    if (request.nJobId < 0) {
        error = QStringLiteral("jobId out of range");
        return false;
    }
    request.nCmd = ZEMKO_CLIENT_CMD_STOP_SCAN;
    return true;
}
