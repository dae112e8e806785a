// The real program, started without a display: closing its window ends the
// process at once with exit status 1, between runs and in the middle of one.
// A run cut short leaves the report it found as it was, and no temporary
// file: neither its report's nor the converted copy of an imported file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kWindowProgram = MIGRASTAT_WINDOW_PATH;
const QString kExampleFile = MIGRASTAT_SOURCE_DIR "/examples/three-populations.txt";
const QString kGenepopFile = MIGRASTAT_SOURCE_DIR "/tests/formats/files/dataset.gen";

QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class WindowProcessTest : public QObject {
  Q_OBJECT
 private slots:
  void closingEndsTheProcessWithStatusOne_data() {
    QTest::addColumn<QString>("genotypes");
    QTest::newRow("idle window") << QString();
    QTest::newRow("during a run") << kExampleFile;
    QTest::newRow("during a run of an imported file") << kGenepopFile;
  }
  void closingEndsTheProcessWithStatusOne() {
    QFETCH(QString, genotypes);
    const bool duringARun = !genotypes.isEmpty();
    QTemporaryDir workingDir, temporaryFolder;
    QVERIFY(workingDir.isValid() && temporaryFolder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Where the converted copy of an imported file goes.
    environment.insert("TMPDIR", temporaryFolder.path());
    // The settings as they start: three million iterations, far longer than the wait.
    if (duringARun) environment.insert("MIGRASTAT_TEST_RUN_FILE", genotypes);
    environment.insert("MIGRASTAT_TEST_CLOSE_AFTER_MS", duringARun ? "700" : "100");

    const QString report = workingDir.filePath("output");
    const QByteArray earlier = "an earlier report\n";
    if (duringARun) {
      QFile previous(report);
      QVERIFY(previous.open(QIODevice::WriteOnly));
      previous.write(earlier);
    }

    QProcess window;
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(workingDir.path());
    window.start(kWindowProgram, {});
    QVERIFY2(window.waitForStarted(10000), qPrintable(window.errorString()));
    QVERIFY2(window.waitForFinished(60000), "the window did not end the process");
    const QByteArray output = window.readAllStandardOutput();
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 1);

    if (duringARun) {
      // The run had begun (its standard-output line is out) and was writing
      // its report elsewhere: the earlier one is whole.
      QVERIFY2(output.startsWith("log-L(X): "), output.constData());
      QFile file(report);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), earlier);
      QCOMPARE(filesIn(workingDir.path()), QStringList({"output"}));
      QCOMPARE(filesIn(temporaryFolder.path()), QStringList());
    } else {
      QCOMPARE(output, QByteArray());
      QVERIFY(!QFile::exists(report));
    }
  }
};

QTEST_MAIN(WindowProcessTest)
#include "window_process_test.moc"
