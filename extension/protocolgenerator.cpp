// Writes the extension's page script from its template, with the protocol's codes,
// argument rules and the version the page reads put in for @ZEMKO_PROTOCOL@, so
// that the page script knows no number of its own. Fails the build when the
// template names a code or a check the protocol does not have.
//
//   zemko-protocoljs <page.js.in> <page.js>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>

#include "argumentrules.h"
#include "zemkoversion.h"

namespace {

const QString kPlaceholder = QStringLiteral("@ZEMKO_PROTOCOL@");

QJsonObject Methods()
{
    QJsonObject methods;
    for (const MethodRule& rule : MethodRules()) {
        if (!rule.method)
            continue;
        QJsonArray arguments;
        for (const ArgumentRule& argument : rule.arguments)
            arguments.append(QJsonObject{{"name", argument.name},
                                         {"check", CheckName(argument.check)},
                                         {"limit", argument.limit},
                                         {"fromPage", argument.fromPage}});
        methods.insert(QLatin1String(rule.method), QJsonObject{{"command", Wire(rule.command)},
                                                               {"anyArguments", rule.anyArguments},
                                                               {"arguments", arguments}});
    }
    return methods;
}

QJsonObject Protocol()
{
    QJsonObject protocol;
    for (const WireName& name : WireNames()) {
        QJsonObject group = protocol.value(QLatin1String(name.group)).toObject();
        group.insert(QLatin1String(name.name), name.value);
        protocol.insert(QLatin1String(name.group), group);
    }
    protocol.insert(QStringLiteral("scannerSelector"), kScannerSelector);
    protocol.insert(QStringLiteral("methods"), Methods());
    protocol.insert(QStringLiteral("version"), QStringLiteral(ZEMKO_VERSION));
    return protocol;
}

// Every group.Name the template uses must be a code of the protocol, and every check
// of the rules must have its case in the template.
QStringList Mismatches(const QString& script, const QJsonObject& protocol)
{
    QStringList mismatches;
    QSet<QString> groups;
    for (const WireName& name : WireNames())
        groups.insert(QLatin1String(name.group));
    for (const QString& group : groups) {
        const QRegularExpression use(QStringLiteral("\\b%1\\.([A-Za-z]+)").arg(group));
        for (auto match = use.globalMatch(script); match.hasNext();) {
            const QString name = match.next().captured(1);
            if (!protocol.value(group).toObject().contains(name))
                mismatches << group + QLatin1Char('.') + name;
        }
    }
    for (ArgumentCheck check : AllChecks()) {
        const QString quoted = QStringLiteral("'%1'").arg(QLatin1String(CheckName(check)));
        if (!script.contains(quoted))
            mismatches << QStringLiteral("no case for check ") + quoted;
    }
    return mismatches;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <page.js.in> <page.js>\n", argv[0]);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    QString script = QString::fromUtf8(input.readAll());
    const QJsonObject protocol = Protocol();
    const QStringList mismatches = Mismatches(script, protocol);
    if (script.count(kPlaceholder) != 1 || !mismatches.isEmpty()) {
        fprintf(stderr, "%s: not one %s, or unknown to the protocol: %s\n", argv[1], qPrintable(kPlaceholder),
                qPrintable(mismatches.join(QStringLiteral(", "))));
        return 1;
    }
    script.replace(kPlaceholder, QString::fromUtf8(QJsonDocument(protocol).toJson(QJsonDocument::Compact)));
    QFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(script.toUtf8()) < 0) {
        fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
