#pragma once

#include <QString>

namespace rudevudid::ui {

// The dialog state file RudevuDid.ini: sections of "key=value" lines, read and written one key
// at a time so that keys of other sections (and lines we do not know) stay as they are. An
// empty file name stands for no state file: reads give the default, writes do nothing.
class StateFile {
  public:
    explicit StateFile(QString fileName) : fileName_(std::move(fileName)) {}

    // Values longer than this are cut.
    static constexpr int kMaxValue = 2048;

    QString Read(const QString& section, const QString& key, const QString& fallback = {}) const;
    // A number; the default when the key is missing or its value is not a decimal number.
    int ReadInt(const QString& section, const QString& key, int fallback) const;
    // False when the file could not be written (its folder is made when missing).
    bool Write(const QString& section, const QString& key, const QString& value) const;

  private:
    QString fileName_;
};

}  // namespace rudevudid::ui
