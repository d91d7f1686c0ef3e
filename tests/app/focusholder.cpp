// Another application's window for the desktop tests, standing in for the browser: a
// window with a text field that takes the focus and reports every text typed into it
// on its standard output, one line per change.
#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle("Focus holder");
    field.setGeometry(0, 0, 1280, 1024);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("typed %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    field.show();
    field.activateWindow();
    return app.exec();
}
