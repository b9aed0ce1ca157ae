// The measurement log: a text file of report lines, opened by the main thread when the Save
// switch goes on, written by the report thread, ended by an empty line when Save goes off.
#pragma once

#include <QFile>
#include <QString>
#include <mutex>

namespace vortle::report {

class MeasurementLog {
public:
    ~MeasurementLog() { Close(); }
    // Opens the file for appending (created when missing). The log counts as open even when the
    // file could not be opened; its lines are then lost.
    void Open(const QString& path);
    bool IsOpen() const;
    QString Path() const;
    // Appends a line when the log is open; false when it is not.
    bool Append(const QString& line);
    // Writes an empty line, flushes and closes; nothing when not open.
    void Close();

private:
    mutable std::mutex mutex_;
    QFile file_;
    bool open_ = false;
};

}  // namespace vortle::report
