#pragma once

#include <QObject>

class QWidget;

// Counts how often a widget is shown, however briefly it stays visible.
class ShowCount : public QObject
{
public:
    explicit ShowCount(QWidget* widget);

    int Count() const { return m_nCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_nCount = 0;
};
