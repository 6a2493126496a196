// Ravelpos, the point-of-sale program.
#include "core/DMForm.h"
#include "core/ProgramFolder.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelpos"));
    TFormDM dm(core::resolveProgramFolder(QApplication::arguments()));
    return 0;
}
