#include "printfailure.h"

#include <QString>

namespace {

struct FailureText {
    const char* cause;
    const char* description;  // UTF-8, %1 is the queue
};

FailureText TextOf(PrintFailure failure)
{
    switch (failure) {
    case PrintFailure::NotRendered:
        return {"the sheets could not be written", "Не удалось подготовить страницы к печати"};
    case PrintFailure::NotAccepting:
        return {"the queue does not accept jobs", "Принтер «%1» не принимает задания: документ не отправлен на печать"};
    case PrintFailure::NoSuchQueue:
        return {"no such queue", "Принтер «%1» не найден в системе печати"};
    case PrintFailure::SystemUnreachable:
        return {"the print scheduler does not answer", "Система печати не отвечает: документ не напечатан"};
    case PrintFailure::NotSubmitted:
        return {"the scheduler refused the job", "Система печати не приняла документ для принтера «%1»"};
    case PrintFailure::CancelledOutside:
        return {"the job was cancelled outside the agent", "Печать на принтере «%1» отменена"};
    case PrintFailure::Aborted:
        return {"the job was aborted", "Принтер «%1» не смог напечатать документ"};
    case PrintFailure::Missing:
        return {"the job vanished from the scheduler", "Задание печати пропало из очереди принтера «%1»"};
    case PrintFailure::QueueStopped:
        return {"the queue stayed stopped",
                "Принтер «%1» остановлен: задание отменено, чтобы документ не напечатался позже"};
    case PrintFailure::PrinterUnreachable:
        return {"the printer stayed unreachable",
                "Принтер «%1» недоступен: задание отменено, чтобы документ не напечатался позже"};
    }
    return {"unknown", ""};
}

} // namespace

std::wstring PrintFailureDescription(PrintFailure failure, const std::string& queue)
{
    QString text = QString::fromUtf8(TextOf(failure).description);
    if (text.contains(QLatin1String("%1")))
        text = text.arg(QString::fromStdString(queue));
    return text.toStdWString();
}

const char* PrintFailureCause(PrintFailure failure)
{
    return TextOf(failure).cause;
}
