#include "appinfo.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << AppInfo::nameAndVersion() << Qt::endl;
    return 0;
}
