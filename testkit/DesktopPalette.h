#pragma once
// A desktop's colours for the whole application, for one scope: what a
// light or dark desktop theme hands Qt.

#include <QApplication>
#include <QColor>
#include <QPalette>

class TDesktopPalette {
public:
    explicit TDesktopPalette(const QPalette& palette) : m_saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~TDesktopPalette() { QApplication::setPalette(m_saved); }
    TDesktopPalette(const TDesktopPalette&) = delete;
    TDesktopPalette& operator=(const TDesktopPalette&) = delete;

private:
    QPalette m_saved;
};

inline QPalette DesktopPalette(QColor face, QColor window, QColor text, QColor base)
{
    QPalette p(face, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, text);
    p.setColor(QPalette::Base, base);
    return p;
}
