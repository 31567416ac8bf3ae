// The program's look: Fusion with our purple palette and style sheet, DejaVu
// fonts (every Turkish letter), and the pictures of client/resources.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;

namespace korvena {

// Applies style, palette, style sheet and the application font. Returns false
// (the default look stays) when the style sheet cannot be read.
bool applyTheme(QApplication& app);

// ":/korvena/icons/<name>.svg" as an icon, e.g. themeIcon("tabs/sepet").
QIcon themeIcon(const QString& name);
// A picture of the resources (":/korvena/<path>") rendered at `size` pixels.
QPixmap themePicture(const QString& path, const QSize& size);

// The main window's font: bold, 13 pixels.
QFont mainWindowFont();

}  // namespace korvena
