/*
 * Keeps the measurement log's file behind one mutex, so the main thread's Open and Close and the
 * report thread's Append never interleave. The open_ flag tracks the log apart from the file:
 * after a failed open, Append still returns true but writes nothing.
 */
#include "common/report/MeasurementLog.h"

namespace vortle::report {

void MeasurementLog::Open(const QString& path) {
    std::lock_guard lock(mutex_);
    // A second Open closes the previous file first, so the log moves to the new path.
    if (file_.isOpen()) file_.close();
    file_.setFileName(path);
    (void)file_.open(QIODevice::WriteOnly | QIODevice::Append);
    open_ = true;
}

bool MeasurementLog::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

QString MeasurementLog::Path() const {
    std::lock_guard lock(mutex_);
    return file_.fileName();
}

bool MeasurementLog::Append(const QString& line) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    if (file_.isOpen()) {
        file_.write(line.toUtf8());
        // Each line is flushed at once, so the file holds every appended line while the log stays
        // open.
        file_.flush();
    }
    return true;
}

void MeasurementLog::Close() {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    if (file_.isOpen()) {
        file_.write("\r\n");
        file_.flush();
        file_.close();
    }
    open_ = false;
}

}  // namespace vortle::report
