// A WholeFile as a Qt output device, for the writers that write through
// one (Qt's PDF writer). Every write goes through WholeFile::write and is
// checked there; a failed write is kept in the WholeFile (commit() then
// refuses to put the file in place) and returned to Qt as a failure.
// Qt's own file device is never given the temporary file by its name: a
// write it cannot make (a full disk) is dropped there without a word, and
// the cut file would be put in place as if whole.
//
// Header only: included by the Qt parts of the system alone.
#pragma once

#include <QIODevice>

#include "platform/xbase/wholefile.h"

namespace xb {

class WholeFileDevice final : public QIODevice {
public:
    // Open for writing at once; `out` outlives the device.
    explicit WholeFileDevice(WholeFile& out) : out_(out) { QIODevice::open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override {
        if (n <= 0) return 0;
        return out_.write(std::string_view(data, static_cast<std::size_t>(n))) ? n : -1;
    }

private:
    WholeFile& out_;
};

}  // namespace xb
