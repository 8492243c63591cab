#pragma once

#include "batchargumentparser.h"
#include "batchlanescheduler.h"
#include "batchwriteroptions.h"
#include "outputnamer.h"
#include "tcontrols.h"
#include "tenginecontroller.h"
#include "teventtracker.h"
#include "timagereader.h"
#include "timagewriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <map>
#include <memory>

class AppContext;
class BatchCrashNotice;

/// The batch mode: reads, enhances, names and writes every image given on the command
/// line. Several files are read at once, each by a reader of its own, and go on in the
/// batch's order to engines of their own: each engine runs Autopilot on its file and then
/// processes it with the controls Autopilot chose, so the analysis serves both, while the
/// other engines work on the files before and after it. Autopilot's settings are announced,
/// and outputs named and handed to the export queue, in the batch's order; the queue holds
/// back processing while it is full. A file starts reading only while the memory that the
/// files in flight are estimated to take, with its own, stays within a bound.
/// Everything runs on the thread that creates it (the main thread), driven by its own
/// event loop.
class CLIApplication : public QObject {
    Q_OBJECT
public:
    using OutputFileFormat = BatchOptions::OutputFileFormat;
    using TiffCompression = BatchOptions::TiffCompression;
    using Output = OutputNamer::Output;

    /// Parses the arguments after the program path (printing the help when asked) and
    /// loads the image files into the controls model. Makes the core application object
    /// unless one exists already.
    CLIApplication(int &argc, char **argv);
    ~CLIApplication() override;

    /// Runs the batch: -3 when an option was invalid, -1 without image files, 1 when some
    /// file could not be read, processed or saved or was written from a damaged source, else 0.
    int run(const AppContext &context);

    /// The image files named by the arguments, directories expanded; empty after an error.
    QStringList parseArgs(QStringList arguments);
    /// Handles one option, taking its value from the front of remaining. False: invalid
    /// (the message is written).
    bool parseArg(const QString &argument, QStringList &remaining);

    /// Decides format, extension and path of the output for one input and records the
    /// path as taken for the rest of the run.
    Output chooseOutput(const QString &inputPath);
    /// The writer options for one output; may switch LZW to Zip for 16-bit output.
    QVariantMap getOiioOptions(OutputFileFormat format);
    static QString outputFormatToString(OutputFileFormat format);
    QString getTiffCompressionValue() const;

    static QStringList helpText();

signals:
    void finished();
    void startNext();
    void fileSaved();

private slots:
    void checkFinished();
    void processFiles();
    void engineCanceled();
    void imageSaved(const QString &outputPath, qlonglong fileSize);
    void errorSaving(const QString &outputPath, const QString &error);
    void canWrite();

private:
    friend class tst_CLIApplication;

    /// Files read at the same time: two readers read raw files about as fast as the engine
    /// processes them; more would only hold more images waiting for the engines.
    static constexpr int kReaderCount = 2;

    /// A file in an engine: its path (once announced), read data and the controls Autopilot
    /// chose.
    struct Job {
        QString path;
        QVariantMap data;
        QVariantMap controls;
    };
    /// One engine and the file it takes through Autopilot and processing; the scheduler tells
    /// its stage and file.
    struct Lane {
        TEngineController engine;
        Job job;
        QVariantMap settings;
        std::shared_ptr<ImageData> result;
    };

    /// One file read, or its failure, waiting for its turn to go on to Autopilot.
    struct ReadOutcome {
        QVariantMap data;
        QString error; // empty when read
    };
    /// An output handed to the writer: the path asked for, its input, its file and the plain
    /// name (name.ext) of its output.
    struct QueuedOutput {
        QString requestedPath;
        QString inputPath;
        int file = -1;
        QString plainPath;
    };

    void applyStoredLoadingPreferences();
    void printSummary() const;
    QVariantMap startedEventParameters() const;
    /// The first input of each kind (file extension), a few at most: the metadata copy is
    /// readied for them at the start.
    QStringList copySamples() const;
    /// Counts a file as finished, successfully or not, and announces it.
    void finishFile(int file, bool succeeded);
    /// Starts Autopilot on the next files in the batch's order while an engine is free.
    void startAutopilot();
    /// Starts processing files whose Autopilot settings are announced, earliest first, while
    /// the writer accepts.
    void startProcessing();
    /// Starts reading the next files while a reader is free, few enough files wait for
    /// Autopilot and the memory bound admits them.
    void startReading();
    void autoPilotFinished(int lane, const QVariantMap &settings);
    /// Announces Autopilot results in the batch's order: the settings are printed and the
    /// file's controls set.
    void announceAutopilotResults();
    void announce(int lane);
    void engineFinished(int lane);
    /// The engine could not analyse or process the lane's file: it fails alone, and the
    /// files after it go on.
    void engineFailed(int lane, const QString &message);
    /// Names and hands processed images to the writer in the batch's order.
    void handOverResults();
    void handOver(int lane);
    /// The file leaves its engine, which lets go of its image.
    void freeLane(int lane);
    void imageReadFinished(int reader);
    void imageReadFailed(int reader);
    /// Takes the memory estimate of a file being read from its metadata.
    void estimateRead(int reader, const QVariantMap &metadata);
    /// Records what a file's read will take, from metadata read before its read starts.
    void estimatePreparedRead(const QString &path, const QVariantMap &metadata);
    /// The read estimate of a file whose metadata was read ahead; -1 when not known.
    qint64 preparedReadEstimate(int file) const;
    /// Reports in its turn what the read found wrong with a file it still delivered.
    void reportReadWarning(int file, const QString &warning);
    /// Reports a failed read in its turn and counts the file as finished.
    void reportReadFailure(int file, const QString &error);
    /// The file ends without an output, and the pipeline moves on.
    void dropFile(int file, bool succeeded);
    void dropLane(int lane, bool succeeded);
    /// The output that a writer report names, no longer queued (file -1: none).
    QueuedOutput takeQueuedOutput(const QString &reportedPath);
    /// Whether the output of an input is a DNG file, which is made from the raw data.
    bool writesDng(const QString &inputPath) const;
    /// Whether a raw input is developed with its camera profile for the run's output format.
    bool appliesCameraProfile(const QString &path) const;
    /// Ends the run after the engine canceled: every file not yet queued for writing counts as
    /// failed; outputs already queued are still written.
    void abortRun();
    qsizetype imageCount() const { return m_controls.loadedImages().size(); }

    std::unique_ptr<QCoreApplication> m_app;
    std::array<TImageReader, kReaderCount> m_readers;
    TImageWriter m_writer;
    TControls m_controls;
    TEventTracker m_tracker;
    QStringList m_files;
    BatchArgumentParser m_parser;
    // The run's options, as parsed.
    BatchOptions m_options;

    OutputNamer m_namer;
    BatchWriterOptions m_writerOptions;

    std::atomic<int> m_finishedCount = 0;
    int m_failedCount = 0;
    int m_damagedCount = 0; // files written from a damaged source
    bool m_writerReady = true;
    int m_nextToRead = 0;                          // index of the next file to read
    std::array<int, kReaderCount> m_readingFile{}; // the file each reader reads, -1: none
    std::map<int, ReadOutcome> m_readOutcomes;     // by file, until its turn for Autopilot
    int m_nextToAutopilot = 0;                     // the next file in the batch's order
    qint64 m_largestReadEstimate = 0;              // stands for a file whose size is not known yet
    int m_sizingFile = -1;                         // started, its metadata not read yet
    QHash<QString, qint64> m_preparedEstimates;    // by path, from metadata read ahead
    qsizetype m_firstReadsSized = 0;               // readers whose first read has its metadata
    QList<QueuedOutput> m_queuedOutputs;

    std::array<Lane, BatchLaneScheduler::kLaneCount> m_lanes;
    BatchLaneScheduler m_scheduler; // its memory bound is read with the other settings
    bool m_allRead = false;
    int m_outstandingWrites = 0; // outputs handed to the writer and not yet reported
    bool m_aborted = false;
    bool m_progressOnTerminal = false; // progress lines go to standard error only on a terminal
    QElapsedTimer m_runClock;
    // Named on standard error when the program crashes: the files in hand and those left.
    std::unique_ptr<BatchCrashNotice> m_crashNotice;
};
