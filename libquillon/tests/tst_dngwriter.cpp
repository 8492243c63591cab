#include <QTest>
class tst_DNGWriter : public QObject { Q_OBJECT };
QTEST_MAIN(tst_DNGWriter)
#include "tst_dngwriter.moc"
