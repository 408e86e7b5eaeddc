// The sign of a bank movement, shared by the bank movement list, statement,
// reconciliation and the balances at a date: a movement adds when its
// transaction type's TRA_UTILID begins with "SUMA" and subtracts otherwise
// (also when the type is not in TRABAN).
#pragma once

#include <string>

#include "core/paths.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace cashbank {

class BankSign {
public:
    // Opens TRABAN (alias TBCO, order 1), closing an alias of that name.
    BankSign() : traban_(&core::useTable("TBCO", core::BD("TRABAN"), 1)) {
        utilid_ = traban_->field("TRA_UTILID");
    }

    // +1 or -1 for a movement of this type; leaves TRABAN on the type's
    // record (or at its end) for a test of TRA_UTILID.
    int sign(const xb::Value& type) {
        traban_->seek(type);
        return !traban_->eof() && traban_->found() && utilid_.str().compare(0, 4, "SUMA") == 0 ? 1 : -1;
    }

    // The signed amount: (MOV_MONTO + MOV_IDB) x sign.
    static double signedAmount(double monto, double idb, int sign) { return (monto + idb) * sign; }

    dbf::Table& table() { return *traban_; }

private:
    dbf::Table* traban_;
    dbf::Field utilid_;
};

}  // namespace cashbank
