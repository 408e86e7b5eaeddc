// The record functions of the data language, registered by name so compiled
// texts (filters, "FAC->(DBSEEK(...))", report steps) reach the work areas.
// Each works on the selected area; ALIAS->(f()) runs it in another; in a
// key or FOR condition being worked out, on the table it indexes.
#include <span>

#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/files.h"
#include "platform/xbase/functions.h"

namespace dbf {
namespace {

using xb::Value;
using Args = std::span<const Value>;

const Value& arg(Args a, std::size_t i) {
    static const Value nil;
    return i < a.size() ? a[i] : nil;
}

Table*& keyTable() {
    thread_local Table* table = nullptr;
    return table;
}

Table* cur() {
    if (Table* t = keyTable()) return t;
    return workspace().tableAt(workspace().selectedArea());
}

Table& need(const char* op) {
    Table* t = cur();
    if (!t)
        throw Error(ErrorKind::NoTable, op, "",
                    "work area " + std::to_string(workspace().selectedArea()) + " holds no open table");
    return *t;
}

// A field position argument (1-based) as an index, -1 when out of range.
int fieldArg(Table& t, const Value& v) {
    if (!v.isNumber()) return -1;
    int n = static_cast<int>(v.num());
    return (n >= 1 && n <= t.fieldCount()) ? n - 1 : -1;
}

// An area argument: a number, an alias or a letter; the selected area when
// nil. 0 when the alias is not open.
int areaArg(const Value& v) {
    Workspace& ws = workspace();
    if (v.isNumber()) return static_cast<int>(v.num());
    if (v.isText()) return ws.areaOf(v.str());
    return ws.selectedArea();
}

// Order argument: a number or a tag name; -1 when unknown. A number past
// the table's orders is left to Table::setOrder, which names the tag of the
// catalogue that the index lacks.
int orderArg(Table& t, const Value& v) {
    if (v.isNumber()) {
        int n = static_cast<int>(v.num());
        return n >= 0 ? n : -1;
    }
    if (v.isText()) {
        int n = t.orderByName(v.str());
        return n ? n : -1;
    }
    return -1;
}

// The conditions ORDCONDSET gives the next index creation (INDEX ON ...
// FOR ... DESCENDING expands to ORDCONDSET followed by ORDCREATE). Taken,
// and so cleared, by that creation.
TagOptions& pendingConditions() {
    static TagOptions pending;
    return pending;
}

TagOptions takeConditions(bool unique) {
    TagOptions o = pendingConditions();
    pendingConditions() = {};
    o.unique = o.unique || unique;
    return o;
}

// A text argument (file, tag or key), "" when nil.
std::string textArg(Args a, std::size_t i, const char* op) {
    const Value& v = arg(a, i);
    if (v.isNil()) return {};
    if (!v.isText()) throw xb::Error(op, {v}, "argument " + std::to_string(i + 1) + " is not a text");
    return v.str();
}

// The key of ORDCREATE / DBCREATEINDEX: the text; a block alone cannot be
// stored in an index file.
std::string keyArg(Args a, std::size_t textAt, const char* op) {
    std::string key = textArg(a, textAt, op);
    if (key.find_first_not_of(' ') == std::string::npos)
        throw xb::Error(op, {arg(a, textAt)}, "the key expression is not given as text");
    return key;
}

bool condition(const Value& v) {
    if (v.isBlock()) return xb::testBlock(v.blk());
    if (v.isLogical()) return v.log();
    throw xb::Error("__DBLOCATE", {v}, "condition is not a code block");
}

}  // namespace

KeyRecordScope::KeyRecordScope(Table& table) : saved_(keyTable()) { keyTable() = &table; }
KeyRecordScope::~KeyRecordScope() { keyTable() = saved_; }
Table* KeyRecordScope::table() { return keyTable(); }

void registerTableFunctions() {
    static bool done = false;
    if (done) return;
    done = true;
    xb::Functions& f = xb::functions();

    // ---- position and record state
    f.add("RECNO", {0, 0}, [](Args) { Table* t = cur(); return Value::number(t ? t->recno() : 0, 7, 0); });
    f.add("RECCOUNT", {0, 0}, [](Args) { Table* t = cur(); return Value::number(t ? t->recCount() : 0, 7, 0); });
    f.add("LASTREC", {0, 0}, [](Args) { Table* t = cur(); return Value::number(t ? t->recCount() : 0, 7, 0); });
    f.add("EOF", {0, 0}, [](Args) { Table* t = cur(); return Value::logical(!t || t->eof()); });
    f.add("BOF", {0, 0}, [](Args) { Table* t = cur(); return Value::logical(!t || t->bof()); });
    f.add("FOUND", {0, 0}, [](Args) { Table* t = cur(); return Value::logical(t && t->found()); });
    f.add("DELETED", {0, 0}, [](Args) { Table* t = cur(); return Value::logical(t && t->deleted()); });
    f.add("USED", {0, 0}, [](Args) { return Value::logical(cur() != nullptr); });

    // ---- structure and fields
    f.add("FCOUNT", {0, 0}, [](Args) { Table* t = cur(); return Value::number(t ? t->fieldCount() : 0, 3, 0); });
    auto fieldName = [](Args a) {
        Table* t = cur();
        int i = t ? fieldArg(*t, arg(a, 0)) : -1;
        return Value::text(i < 0 ? std::string() : t->fieldInfo(i).name);
    };
    f.add("FIELDNAME", {1, 1}, fieldName);
    f.add("FIELD", {1, 1}, fieldName);
    f.add("FIELDPOS", {1, 1}, [](Args a) {
        Table* t = cur();
        int i = (t && arg(a, 0).isText()) ? t->fieldIndex(arg(a, 0).str()) : -1;
        return Value::number(i + 1, 3, 0);
    });
    f.add("FIELDGET", {1, 1}, [](Args a) {
        Table* t = cur();
        int i = t ? fieldArg(*t, arg(a, 0)) : -1;
        return i < 0 ? Value() : t->get(i);
    });
    f.add("FIELDPUT", {2, 2}, [](Args a) {
        Table* t = cur();
        int i = t ? fieldArg(*t, arg(a, 0)) : -1;
        if (i < 0) return Value();
        t->put(i, arg(a, 1));
        return arg(a, 1);
    });

    // ---- movement
    f.add("DBGOTOP", {0, 0}, [](Args) { need("DBGOTOP").goTop(); return Value(); });
    f.add("DBGOBOTTOM", {0, 0}, [](Args) { need("DBGOBOTTOM").goBottom(); return Value(); });
    f.add("DBGOTO", {1, 1}, [](Args a) {
        double n = arg(a, 0).num();
        need("DBGOTO").goTo(n >= 1 ? static_cast<std::uint32_t>(n) : 0);
        return Value();
    });
    f.add("DBSKIP", {0, 1}, [](Args a) {
        const Value& n = arg(a, 0);
        need("DBSKIP").skip(n.isNumber() ? static_cast<long>(n.num()) : 1);
        return Value();
    });
    f.add("DBSEEK", {1, 3}, [](Args a) {
        return Value::logical(need("DBSEEK").seek(arg(a, 0), arg(a, 1).log(), arg(a, 2).log()));
    });
    f.add("__DBLOCATE", {1, 1}, [](Args a) {
        Value cond = arg(a, 0);
        need("__DBLOCATE").locate([cond] { return condition(cond); });
        return Value();
    });
    f.add("__DBCONTINUE", {0, 0}, [](Args) { need("__DBCONTINUE").continueLocate(); return Value(); });

    // ---- orders
    f.add("DBSETORDER", {1, 1}, [](Args a) {
        Table& t = need("DBSETORDER");
        int n = orderArg(t, arg(a, 0));
        if (n < 0) throw Error(ErrorKind::NoOrder, "DBSETORDER", t.path(), "no such order: " + xb::describe(arg(a, 0)));
        t.setOrder(n);
        return Value();
    });
    f.add("ORDSETFOCUS", {0, 1}, [](Args a) {
        Table& t = need("ORDSETFOCUS");
        std::string previous = t.orderNumber() ? t.order(t.orderNumber()).name() : std::string();
        if (a.size() > 0 && !arg(a, 0).isNil()) {
            int n = orderArg(t, arg(a, 0));
            if (n < 0) throw Error(ErrorKind::NoOrder, "ORDSETFOCUS", t.path(), "no such order: " + xb::describe(arg(a, 0)));
            t.setOrder(n);
        }
        return Value::text(previous);
    });
    f.add("INDEXORD", {0, 0}, [](Args) { Table* t = cur(); return Value::number(t ? t->orderNumber() : 0, 3, 0); });
    f.add("INDEXKEY", {0, 1}, [](Args a) {
        Table* t = cur();
        if (!t) return Value::text("");
        int n = arg(a, 0).isNumber() ? static_cast<int>(arg(a, 0).num()) : t->orderNumber();
        if (n == 0) n = t->orderNumber();
        return Value::text(n >= 1 && n <= t->orderCount() ? t->order(n).keyExpression() : std::string());
    });
    f.add("ORDNAME", {0, 1}, [](Args a) {
        Table* t = cur();
        if (!t) return Value::text("");
        int n = arg(a, 0).isNumber() ? static_cast<int>(arg(a, 0).num()) : t->orderNumber();
        return Value::text(n >= 1 && n <= t->orderCount() ? t->order(n).name() : std::string());
    });

    // ---- index files
    // DBSETINDEX(file) / ORDLISTADD(file [, order]): SET INDEX TO, USE ... INDEX.
    auto setIndex = [](Args a) {
        workspace().setIndex(textArg(a, 0, "DBSETINDEX"));
        return Value();
    };
    f.add("DBSETINDEX", {1, 1}, setIndex);
    f.add("ORDLISTADD", {1, 2}, setIndex);
    auto clearIndexes = [](Args) {
        workspace().clearIndexes();
        return Value();
    };
    f.add("ORDLISTCLEAR", {0, 0}, clearIndexes);
    f.add("DBCLEARINDEX", {0, 0}, clearIndexes);
    // ORDCONDSET(cFor, bFor, lAll, bWhile, bEval, nEvery, nStart, nNext,
    // nRecord, lRest, lDescend, ...): the FOR condition (as text) and
    // DESCENDING of the next index creation. The scopes (WHILE, EVAL,
    // NEXT, RECORD, REST) are not taken: naming one is an error rather than
    // an index over records other than the ones asked for.
    f.add("ORDCONDSET", {1, xb::Arity::kAnyCount}, [](Args a) {
        static const char* const scopes[] = {nullptr, nullptr, nullptr, "WHILE", "EVAL", "EVERY",
                                             nullptr, "NEXT",  "RECORD", "REST"};
        for (std::size_t i = 3; i <= 9; ++i) {
            const Value& v = arg(a, i);
            bool given = (v.isLogical() && v.log()) || v.isBlock() || (v.isNumber() && v.num() != 0);
            if (given && scopes[i])
                throw xb::Error("ORDCONDSET", {v}, std::string("an index with a ") + scopes[i] +
                                                       " scope is not supported");
        }
        TagOptions o;
        o.forExpr = textArg(a, 0, "ORDCONDSET");
        if (o.forExpr.find_first_not_of(' ') == std::string::npos) {
            o.forExpr.clear();
            if (arg(a, 1).isBlock())
                throw xb::Error("ORDCONDSET", {arg(a, 1)}, "the FOR condition is not given as text");
        }
        o.descending = arg(a, 10).isLogical() && arg(a, 10).log();
        pendingConditions() = o;
        return Value::logical(true);
    });
    // ORDCREATE(file, tag, key, block, unique): INDEX ON key TAG tag [OF
    // file]; for a DBFNTX table (or a file ending in ".ntx"), INDEX ON key TO
    // file (the tag names the file when no file is given).
    f.add("ORDCREATE", {3, 5}, [](Args a) {
        std::string bag = textArg(a, 0, "ORDCREATE");
        std::string tag = textArg(a, 1, "ORDCREATE");
        std::string key = keyArg(a, 2, "ORDCREATE");
        TagOptions o = takeConditions(arg(a, 4).isLogical() && arg(a, 4).log());
        Table& t = need("ORDCREATE");
        std::string ext;
        if (std::size_t dot = bag.rfind('.'); dot != std::string::npos && bag.find_first_of("\\/", dot) == std::string::npos)
            ext = bag.substr(dot);
        for (char& c : ext) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        bool ntx = ext == ".NTX" || (ext.empty() && t.driver() == "DBFNTX");
        if (ntx) {
            if (bag.find_first_not_of(' ') == std::string::npos) bag = tag;
            workspace().createIndex(key, bag, o);
        } else {
            if (tag.find_first_not_of(' ') == std::string::npos) tag = std::string(path::baseName(bag));
            workspace().createTag(key, tag, o, bag);
        }
        return Value();
    });
    // DBCREATEINDEX(file, key, block, unique): INDEX ON key TO file.
    f.add("DBCREATEINDEX", {2, 4}, [](Args a) {
        std::string file = textArg(a, 0, "DBCREATEINDEX");
        std::string key = keyArg(a, 1, "DBCREATEINDEX");
        TagOptions o = takeConditions(arg(a, 3).isLogical() && arg(a, 3).log());
        workspace().createIndex(key, file, o);
        return Value();
    });
    f.add("DBREINDEX", {0, 0}, [](Args) {
        workspace().reindex();
        return Value();
    });

    // ---- changes and locks
    f.add("DBAPPEND", {0, 1}, [](Args) {
        bool ok = need("DBAPPEND").append();
        workspace().setNetErr(!ok);
        return Value();
    });
    f.add("DBDELETE", {0, 0}, [](Args) { need("DBDELETE").deleteRecord(); return Value(); });
    f.add("DBRECALL", {0, 0}, [](Args) { need("DBRECALL").recall(); return Value(); });
    f.add("DBCOMMIT", {0, 0}, [](Args) { need("DBCOMMIT").commit(); return Value(); });
    f.add("DBCOMMITALL", {0, 0}, [](Args) {
        for (int i = 1; i <= Workspace::kMaxAreas; ++i)
            if (Table* t = workspace().tableAt(i)) t->commit();
        return Value();
    });
    f.add("__DBZAP", {0, 0}, [](Args) { need("__DBZAP").zap(); return Value(); });
    // RLOCK: the current record alone (other locks of the area released).
    f.add("RLOCK", {0, 0}, [](Args) {
        Table* t = cur();
        if (!t) return Value::logical(false);
        t->unlock();
        return Value::logical(t->lockRecord());
    });
    // DBRLOCK(n): record n (the current one by default), keeping others.
    f.add("DBRLOCK", {0, 1}, [](Args a) {
        Table* t = cur();
        if (!t) return Value::logical(false);
        double n = arg(a, 0).num();
        return Value::logical(t->lockRecord(n >= 1 ? static_cast<std::uint32_t>(n) : 0));
    });
    f.add("FLOCK", {0, 0}, [](Args) { Table* t = cur(); return Value::logical(t && t->lockFile()); });
    f.add("DBUNLOCK", {0, 0}, [](Args) { if (Table* t = cur()) t->unlock(); return Value(); });
    f.add("DBRUNLOCK", {0, 1}, [](Args a) {
        if (Table* t = cur()) {
            double n = arg(a, 0).num();
            t->unlock(n >= 1 ? static_cast<std::uint32_t>(n) : 0);
        }
        return Value();
    });
    f.add("DBUNLOCKALL", {0, 0}, [](Args) {
        for (int i = 1; i <= Workspace::kMaxAreas; ++i)
            if (Table* t = workspace().tableAt(i)) t->unlock();
        return Value();
    });

    // ---- areas and aliases
    f.add("SELECT", {0, 1}, [](Args a) {
        const Value& v = arg(a, 0);
        if (v.isNil()) return Value::number(workspace().selectedArea(), 3, 0);
        if (v.isText()) return Value::number(workspace().areaOf(v.str()), 3, 0);
        return Value::number(v.num(), 3, 0);
    });
    f.add("DBSELECTAREA", {1, 1}, [](Args a) {
        const Value& v = arg(a, 0);
        if (v.isNumber()) workspace().selectNumber(static_cast<int>(v.num()));
        else if (v.isText()) workspace().select(v.str());
        return Value();
    });
    f.add("ALIAS", {0, 1}, [](Args a) {
        int n = areaArg(arg(a, 0));
        return Value::text(n >= 1 && n <= Workspace::kMaxAreas ? workspace().aliasOf(n) : std::string());
    });
    f.add("DBF", {0, 0}, [](Args) { return Value::text(workspace().aliasOf(0)); });
    f.add("NETERR", {0, 1}, [](Args a) {
        bool was = workspace().netErr();
        if (arg(a, 0).isLogical()) workspace().setNetErr(arg(a, 0).log());
        return Value::logical(was);
    });
    // DBUSEAREA(new area, driver, file, alias, shared, read-only)
    f.add("DBUSEAREA", {3, 6}, [](Args a) {
        Workspace::Use how;
        how.newArea = arg(a, 0).log();
        how.driver = arg(a, 1).str();
        how.alias = arg(a, 3).str();
        if (arg(a, 4).isLogical()) how.shared = arg(a, 4).log();
        how.readOnly = arg(a, 5).log();
        if (!arg(a, 2).isText())
            throw xb::Error("DBUSEAREA", {arg(a, 2)}, "the file name is not a text");
        workspace().use(arg(a, 2).str(), how);
        return Value();
    });
    f.add("DBCLOSEAREA", {0, 0}, [](Args) { workspace().closeCurrent(); return Value(); });
    f.add("DBCLOSEALL", {0, 0}, [](Args) { workspace().closeAll(); return Value(); });

    // FILE, FERASE and every other file name of the run time resolve
    // the way the tables do.
    xb::setPathResolver([](std::string_view p) { return path::resolve(p); });
}

}  // namespace dbf
