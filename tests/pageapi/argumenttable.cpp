/*
 * Turns a JSON table of page calls into rows of decoded arguments and checks those rows against
 * the argument rules. ReadArgumentRows parses the table and passes each argument through Decode,
 * which resolves $ names against the table's "values" object. ExpectedVerdict and
 * PageOnlyArgumentsHold then work on finished rows and share no state.
 */
#include "argumenttable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// $callback and $NaN are built in; other $ names come from `named`, as a text or as an object to
// repeat: {"repeat":"ab","count":3} gives "ababab". An unknown name ends as an empty text.
PageValue Decode(const QJsonValue& value, const QJsonObject& named)
{
    if (value.isDouble())
        return PageValue::Number(value.toDouble());
    if (!value.isString())
        return PageValue::Other();
    const QString text = value.toString();
    if (!text.startsWith(QLatin1Char('$')))
        return PageValue::Text(text.toStdString());
    const QString name = text.mid(1);
    if (name == QLatin1String("callback"))
        return PageValue::Callback();
    if (name == QLatin1String("NaN"))
        return PageValue::Number(NAN);
    const QJsonValue entry = named.value(name);
    if (entry.isString())
        return PageValue::Text(entry.toString().toStdString());
    const QJsonObject repeat = entry.toObject();
    return PageValue::Text(repeat.value(QLatin1String("repeat"))
                               .toString()
                               .repeated(repeat.value(QLatin1String("count")).toInt())
                               .toStdString());
}

} // namespace

std::vector<ArgumentRow> ReadArgumentRows(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    std::vector<ArgumentRow> rows;
    // An unreadable file gives no rows, and so does malformed JSON.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject named = table.value(QLatin1String("values")).toObject();
    for (const QJsonValue& item : table.value(QLatin1String("rows")).toArray()) {
        const QJsonArray row = item.toArray();
        ArgumentRow decoded{row[0].toString().toStdString(), {}, row[2].toString().toStdString(),
                            QJsonDocument(row).toJson(QJsonDocument::Compact).left(80).toStdString()};
        for (const QJsonValue& argument : row[1].toArray())
            decoded.values.push_back(Decode(argument, named));
        rows.push_back(decoded);
    }
    return rows;
}

Verdict ExpectedVerdict(const ArgumentRow& row)
{
    if (row.expect == "fail")
        return row.method == "LoadDesktop" ? Verdict::Accepted : Verdict::Refused;
    if (row.expect == "none" && row.method == "DoScan")
        return Verdict::Ignored;
    return Verdict::Accepted;
}

bool PageOnlyArgumentsHold(const MethodRule& rule, const ArgumentRow& row)
{
    // The size check comes first because the loop indexes row.values unchecked.
    if (row.values.size() != rule.PageArity())
        return false;
    size_t index = 0;
    for (const ArgumentRule& argument : rule.arguments) {
        if (!argument.fromPage)
            continue;
        // `index` advances only for page arguments: with page, other, page, the third rule reads
        // values[1].
        const PageValue& value = row.values[index++];
        if (argument.check == ArgumentCheck::Callback && value.type != PageValue::Type::Callback)
            return false;
        if (argument.check == ArgumentCheck::Selector && value.number != kScannerSelector)
            return false;
    }
    return true;
}
