/*
 * Builds a whole demo company on disk from a seed: a settings file, catalogues, two years of
 * sales, purchases, bank and cash movements, clinic and embroidery workshop documents, payroll,
 * and accounting vouchers and closings. generate() makes one Generator, whose run() calls the
 * steps in a fixed order, because later steps read what earlier ones kept in memory (sellers,
 * parties, products, the stock book, the ledger, the workshop jobs) or reopen tables earlier ones
 * wrote. Tables are written through a Writer, which creates a table from its catalogue definition,
 * fills it one record at a time and builds its indexes on close. All random values come from one
 * splitmix64 stream, so any added, removed or reordered draw changes every value drawn after it.
 * Amounts posted to the Ledger while documents are written become balanced monthly vouchers at the
 * end.
 */
#include "tools/demo/demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/catalogue.h"
#include "core/settings.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "tools/demo/stockbook.h"

namespace demo {

namespace {

namespace fs = std::filesystem;
using xb::DayNumber;

// ---------------------------------------------------------------------------
// Small helpers

// splitmix64: a fixed generator, so a seed gives the same store everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 0x1234567ULL) {}
    // Each call adds the fixed step to the state and mixes the sum, so a value depends only on the
    // seed and on how many draws came before it. This is why reordering draws anywhere changes all
    // later data for the same seed.
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Both ends are included: between(1, 6) is 1 + below(6), one of 1 to 6. A range with hi below
    // lo gives lo, because below() returns 0 for n of 1 or less.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Takes the top 53 bits of a draw and divides them by 2 to the 53rd, giving a double in [0, 1)
    // that is exactly representable.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    bool chance(double p) { return unit() < p; }
    // Picks with below(size). A one-element list consumes no draw, because below() returns 0 for n
    // of 1 without calling next(), so lists of one leave the stream untouched.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))]; }

private:
    std::uint64_t s_;
};

double round2(double x) { return std::round(x * 100.0) / 100.0; }

// UTF-8 source text to the store's OEM code page.
std::string oem(std::string_view utf8) { return xb::cp::cp1252To850(xb::cp::utf8To1252(utf8)); }
// For the settings file and the summary, which keep the Windows code page; table text goes through
// oem() instead.
std::string win(std::string_view utf8) { return xb::cp::utf8To1252(utf8); }

// Zero-pads to at least width digits without cutting longer numbers: zero(7, 4) is "0007" and
// zero(12345, 4) is "12345".
std::string zero(long long n, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, n);
    return b;
}

// Turns minutes since midnight into hh:mm: 780 gives "13:00" and 485 gives "08:05".
std::string hhmm(int minutes) {
    return zero(minutes / 60, 2) + ":" + zero(minutes % 60, 2);
}

DayNumber ymd(int y, int m, int d) { return xb::date::fromYmd(y, m, d); }
int yearOf(DayNumber d) { return xb::date::toYmd(d).year; }
int monthOf(DayNumber d) { return xb::date::toYmd(d).month; }

// ---------------------------------------------------------------------------
// Writing one catalogue table

class Writer {
public:
    // Creates the table afresh from its catalogue definition, at the path the catalogue gives
    // under the company folder, creating missing folders. It then opens the table exclusively and
    // maps each field name to its position, so the setters can find fields by name.
    Writer(const core::TableDef& def, Summary& sum, bool progress)
        : def_(def), sum_(sum), progress_(progress) {
        std::string sys = core::tablePath(def_, "\\VURUZORE\\");
        host_ = dbf::path::resolve(sys);
        fs::create_directories(fs::path(host_).parent_path());
        dbf::Structure st;
        for (const auto& f : def_.fields) st.push_back({f.name, f.type, f.len, f.dec});
        dbf::Table::create(host_, st);
        dbf::OpenOptions o;
        o.shared = false;
        o.driver = "DBFNTX";  // no production index yet: it is built at the end
        t_ = dbf::Table::open(host_, o);
        for (int i = 0; i < t_->fieldCount(); ++i) index_[t_->fieldInfo(i).name] = i;
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Closes on destruction, so each table is finished when its Writer leaves scope. Any error is
    // swallowed because an exception leaving a destructor, above all during unwinding from another
    // throw, would end the program.
    ~Writer() {
        try {
            close();
        } catch (...) {
        }
    }

    // Appends a blank record that the chained setters then fill. Every setter writes into the
    // record just appended, so add() must come first. rows_ counts appended records, including
    // ones later marked deleted by remove().
    Writer& add() {
        if (!t_->append())
            throw std::runtime_error(host_ + ": the demo table could not take a new record");
        ++rows_;
        return *this;
    }
    // The setters return the Writer so a record is written as one chain. c() stores the text as
    // given, so callers convert it to the table code page with oem() first.
    Writer& c(const char* f, std::string_view v) {
        t_->put(idx(f), xb::Value::text(v));
        return *this;
    }
    Writer& n(const char* f, double v) {
        t_->put(idx(f), xb::Value::number(v));
        return *this;
    }
    Writer& d(const char* f, DayNumber v) {
        t_->put(idx(f), xb::Value::date(v));
        return *this;
    }
    Writer& l(const char* f, bool v) {
        t_->put(idx(f), xb::Value::logical(v));
        return *this;
    }
    void remove() { t_->deleteRecord(); }

    // Closes the file and builds its indexes.
    void close() {
        // t_ is null after the first close, so a second call does nothing; this includes the
        // destructor's call after an explicit close(). The table object is released before the
        // indexes are built, and only then is the row count stored in the summary under the file
        // name.
        if (!t_) return;
        t_.reset();
        core::buildIndexes(def_, "\\VURUZORE\\");
        sum_.rows[def_.fileName()] = rows_;
        if (progress_) std::fprintf(stderr, "  %-12s %10llu records\n", def_.fileName().c_str(),
                                    static_cast<unsigned long long>(rows_));
    }
    std::uint64_t rows() const { return rows_; }

private:
    // Throws instead of skipping the field, so a demo that writes a name the catalogue lacks stops
    // at once rather than leaving a column empty.
    int idx(const char* f) {
        auto it = index_.find(f);
        if (it == index_.end())
            throw std::runtime_error(host_ + ": the demo writes a field the catalogue lacks: " + f);
        return it->second;
    }

    // A copy, because callers pass the temporary that def() returns and a reference to it would
    // not outlive the constructor call.
    core::TableDef def_;
    // Shared by every Writer; each one adds its table's row count on close.
    Summary& sum_;
    bool progress_;
    std::string host_;
    std::unique_ptr<dbf::Table> t_;
    std::unordered_map<std::string, int> index_;
    std::uint64_t rows_ = 0;
};

// A receipt carries the type of the document it pays, that document's base
// and its tax, as the receipt listings show them.
void receiptPays(Writer& receipt, const std::string& tipo, double base, double impto) {
    receipt.c("FAC_TIPO", tipo).n("FAC_BRUTO", base).n("FAC_IMPTO", impto);
}

// Returns a copy of the catalogue entry. An unknown name throws, so a renamed table stops the demo
// at its first use.
core::TableDef def(std::string_view name) {
    auto t = core::findTable(name);
    if (!t) throw std::runtime_error("demo: no catalogue table " + std::string(name));
    return *t;
}

// ---------------------------------------------------------------------------
// Names and words (UTF-8 here; stored in CP850)

const std::vector<std::string> kFirstNames = {
    "José", "María", "Luis", "Ana", "Carlos", "Rosa", "Jesús", "Carmen", "Andrés", "Beatriz",
    "Ramón", "Inés", "Óscar", "Mónica", "Raúl", "Sofía", "Héctor", "Lucía", "Martín", "Verónica"};
const std::vector<std::string> kLastNames = {
    "González", "Rodríguez", "Pérez", "Hernández", "García", "Martínez", "López", "Sánchez",
    "Ramírez", "Díaz", "Gómez", "Muñoz", "Ruíz", "Rondón", "Peña", "Briceño", "Cárdenas",
    "Márquez", "Velásquez", "Zambrano"};
const std::vector<std::string> kFirmWords = {
    "Inversiones", "Comercial", "Distribuidora", "Farmacia", "Abastos", "Ferretería",
    "Bodegón", "Licorería", "Panadería", "Suministros", "Automercado", "Papelería"};
const std::vector<std::string> kFirmNames = {
    "El Ávila", "La Candelaria", "Los Próceres", "San Martín", "El Tiburón", "Caribe",
    "Guayana", "Los Andes", "Mérida", "Catatumbo", "Orinoco", "Tepuy", "Araguaney",
    "La Guaira", "Chacaíto", "Altamira", "Maturín", "Cumaná", "Canaima", "Paraguaná"};
const std::vector<std::string> kFirmSuffix = {", C.A.", " C.A.", ", S.R.L.", " 2021, C.A."};
const std::vector<std::string> kStreets = {
    "Av. Urdaneta", "Calle Real de Sabana Grande", "Av. Bolívar", "Av. Las Américas",
    "Calle Páez", "Av. Libertador", "Calle Sucre", "Av. Francisco de Miranda"};

struct City {
    const char* name;
    const char* state;
    const char* area;
};
const std::vector<City> kCities = {
    {"Caracas", "Distrito Capital", "0212"}, {"Maracaibo", "Zulia", "0261"},
    {"Valencia", "Carabobo", "0241"},        {"Barquisimeto", "Lara", "0251"},
    {"Mérida", "Mérida", "0274"},            {"Puerto La Cruz", "Anzoátegui", "0281"}};

// Builds an id from a letter, eight digits and a final digit. Personal ids ('V') draw from a lower
// range than the others, and the final digit is drawn, not computed; each call spends two draws.
std::string rif(Rng& r, char kind) {
    return std::string(1, kind) + "-" + zero(r.between(kind == 'V' ? 4000000 : 29000000,
                                                       kind == 'V' ? 28999999 : 41999999), 8) +
           "-" + std::to_string(r.below(10));
}

// ---------------------------------------------------------------------------
// The model kept in memory while the documents are written

struct Party {
    // Seller and subgroup are written only for customers; zone is written for every party.
    std::string code, name, rif, seller, sub, zone;
    bool legal = true;
    double vatWithheld = 0;  // CLI_PORIVA
    // Relative chance of being picked for an invoice, from 0.2 to just under 4.2. Most values sit
    // near the low end because the weight uses the product of two uniform draws.
    double weight = 1;
};

struct Product {
    std::string code, descr, group, brand, unit;
    double cost = 0;             // INV_COSUND
    double price[8] = {};        // INV_PVPUA .. H
    bool exempt = false;
    bool lots = false;
    // Units per box. 0 means the product comes without boxes, and box amounts then use 1 as the
    // divisor.
    double perBox = 12;
    double weight = 1;
    // One entry per place, in warehouses_ order, naming its opening lot. It is empty for products
    // not kept by lots.
    std::vector<std::string> lot;  // per warehouse: current lot
};

struct Seller {
    std::string code, name, id;
    double commission;
};

// Monthly accounting amounts (posting accounts) gathered while documents are
// written; posted as one balanced entry per subject and month.
struct Ledger {
    std::map<std::pair<int, int>, std::map<std::string, std::map<std::string, double>>> entries;
    // (year, month) -> entry name -> account -> amount (+ debit, - credit)
    void post(DayNumber d, const std::string& entry, const std::string& account, double amount) {
        entries[{yearOf(d), monthOf(d)}][entry][account] += amount;
    }
};

// Account codes of the chart.
namespace acct {
// Posting accounts have seven digits, and the first digit gives the class. accounting() keeps
// balances only for classes 1 to 3 and sends classes 4 and 5 into retained earnings.
const std::string kCash = "1101001", kBank1 = "1102001", kReceivable = "1103001",
                  kVatCredit = "1104001", kWithheldByCustomers = "1104002",
                  kInventory = "1105001", kFurniture = "1201001", kDepreciation = "1202001",
                  kPayable = "2101001", kVatDebit = "2102001", kWithholdingsDue = "2103001",
                  kWagesDue = "2104001", kContributions = "2105001", kCapital = "3101001",
                  kResult = "3201001", kRetained = "3202001", kSales = "4101001",
                  kReturns = "4102001", kOtherIncome = "4103001", kCostOfSales = "5101001",
                  kWages = "5201001", kRent = "5202001", kServices = "5203001",
                  kBankCharges = "5204001", kCommissions = "5205001";
// bank(0) is "1102001", the same account as kBank1, so payroll credited to kBank1 lands in the
// first bank's account. bank(2) is "1102003".
std::string bank(int i) { return "110200" + std::to_string(i + 1); }
}  // namespace acct

class Generator {
public:
    // The company covers two years: the working date and the last generated day are both December
    // 15 of the second year. A scale below 1 is taken as 1.
    explicit Generator(const Options& o)
        : o_(o), r_(o.seed), y1_(o.firstYear), y2_(o.firstYear + 1) {
        scale_ = std::max(1, o.scale);
        start_ = ymd(y1_, 1, 1);
        working_ = ymd(y2_, 12, 15);
        end_ = working_;
    }

    Summary run();

private:
    // Catalogues
    void sellers();
    void small();
    void parties();
    void products();
    void common();
    void settings();
    // Documents
    void documents();
    // Purchase quotation requests still pending in the working year.
    void pendingRequests(Writer& slc, Writer& msc, std::string& nSlc);
    void pendingPurchaseOrders(Writer& orc, Writer& moo, std::string& nOrc);
    static double spiritsSurtax(const std::string& descr);
    // The clinic slice: doctors, study and fee services, and the invoices
    // and delivery notes that sell them to patients.
    void clinicDoctors(Writer& ven);
    void clinicServices(Writer& inv);
    void clinicDocuments(Writer& fac, Writer& mov, Writer& nte, std::string& nFac, std::string& nNte);
    void taxBookData();
    void discounts();
    void vatVouchers();
    void accounting();
    // The embroidery workshop: its service, the jobs planned from their
    // quotations (with the delivery notes and invoices of the finished
    // ones), and the programmes, orders and work logs that follow them.
    struct WorkshopItem {
        std::string item, design, size, piece, fabric, colour, machine, embroiderer;
        double qty = 0, stitches = 0;
    };
    struct WorkshopJob {
        const Party* customer = nullptr;
        std::string quote, programme, order;
        int stage = 0;  // 0 quoted, 1 programmed, 2 ordered, 3 in process, 4 finished, 5 delivered, 6 invoiced
        DayNumber quoted = 0, programmed = 0, ordered = 0, finished = 0, delivered = 0, invoiced = 0;
        std::vector<WorkshopItem> items;
        double pieces = 0, price = 0;
    };
    using Settle = std::function<void(const Party&, const std::string&, const std::string&, DayNumber,
                                      DayNumber, double, double, double, const std::string&, double&,
                                      double&, std::string&, std::string&)>;
    void workshopService(Writer& inv);
    void workshopJobs();
    void workshopDocuments(Writer& fac, Writer& mov, Writer& nte, Writer& cot, Writer& moc, std::string& nFac,
                           std::string& nCtl, std::string& nNte, const Settle& settle);
    // Filled by workshopJobs() during documents() and read again by workshop(), which therefore
    // must run after documents(). Quote numbers are set in workshopDocuments().
    std::vector<WorkshopJob> jobs_;
    void workshop();
    void payroll();
    void payrollPostingAccounts(Writer& conc, Writer& depc, const std::vector<std::string>& depts);
    void seniorityProvision(Writer& his, const std::vector<std::pair<std::string, double>>& staff, DayNumber from,
                            DayNumber to, int month);
    // The quotation handed over for PDF1 and COTXLS
    void quotationHandOver();

    double rate(DayNumber d) const {  // bolívares per dollar, rising
        // 36 on the first day, growing 0.12 % a day compounded, rounded to four decimals. After
        // 365 days, 36 * e^0.438 gives about 55.7856.
        return std::round(36.0 * std::exp(0.0012 * (d - start_)) * 10000.0) / 10000.0;
    }
    // Advances a counter kept as text and returns the new number. An empty counter counts as 0, so
    // the first number is "00000001". The counter must hold only digits, and this holds as long as
    // only next() or a digit literal sets it.
    std::string next(std::string& counter, int width = 8) {
        long long n = std::stoll(counter.empty() ? "0" : counter) + 1;
        counter = zero(n, width);
        return counter;
    }
    // Spends one draw per call, so adding or dropping a user() call shifts every later value.
    std::string user() { return r_.pick(std::vector<std::string>{"01", "02", "03"}); }
    // The cashier of a cash movement: the demo user "01" or a second one,
    // "02" (the sellers "0001" and "0002" name them in the cash closing).
    static std::string cashier(int i) { return i == 0 ? "01" : "02"; }

    Options o_;
    Rng r_;
    int y1_, y2_, scale_;
    DayNumber start_, working_, end_;
    Summary sum_;
    std::string company_ = "Distribuidora El Ávila, C.A.";
    std::string companyRif_ = "J-30512345-6";

    std::vector<Seller> sellers_;
    std::vector<std::string> subs_, zones_, classes_, supplierClasses_, groups_, brands_;
    std::vector<std::string> warehouses_ = {"01", "02", "03"};
    // Stock by place and lot, and the lot records written into QZLOTES.
    StockBook book_;
    std::map<std::string, int> lotSeq_;  // product -> lots bought so far
    void lotsTable();
    std::string newLot(const Product& p, std::size_t productIndex, DayNumber d);
    // The opening stock of a place, and the level below which its
    // purchases restock it.
    double openingLevel(std::size_t wh) const {
        // The main place (index 0) gets twice the level of the others, and more products means
        // less of each. At scale 1 with 60 products, 40 * 2 * 60 / 60 gives 80 for the main place
        // and 40 for the others. The level depends on products_.size(), so it must not be used
        // before products() fills it.
        return std::ceil(40.0 * (wh == 0 ? 2 : 1) * scale_ * 60.0 / static_cast<double>(products_.size()));
    }
    // Documents, stock lines and workshop jobs keep pointers and references into these vectors,
    // for example WorkshopJob::customer. Nothing is added to them after the catalogue steps.
    std::vector<Party> customers_, suppliers_, payees_;
    std::vector<Product> products_;
    std::map<std::string, std::string> supplierNames_;
    Ledger ledger_;
    std::vector<std::string> banks_ = {"0001", "0002", "0003"};
};

// ---------------------------------------------------------------------------
// Catalogues

void Generator::sellers() {
    // The seller count grows with scale and stops at 16: 6 + min(scale, 30) / 3, so scale 1 gives
    // 6 and scale 9 gives 9. Names come from fixed positions in the name lists rather than from
    // draws, and the doctors follow in the same table.
    Writer w(def("QZVEN"), sum_, o_.progress);
    int n = 6 + std::min(scale_, 30) / 3;
    for (int i = 0; i < n; ++i) {
        Seller s;
        s.code = zero(i + 1, 4);
        s.name = kFirstNames[static_cast<std::size_t>(i) % kFirstNames.size()] + " " +
                 kLastNames[static_cast<std::size_t>(i * 7 + 3) % kLastNames.size()];
        s.id = "V-" + zero(r_.between(6000000, 25000000), 8);
        s.commission = r_.pick(std::vector<double>{2, 2.5, 3, 4});
        sellers_.push_back(s);
        w.add().c("VEN_CODIGO", s.code).c("VEN_NOMBRE", oem(s.name)).c("VEN_CEDULA", s.id)
            .n("VEN_PORCOB", s.commission);
    }
    clinicDoctors(w);
}

void Generator::small() {
    // Writes a code-and-name table and keeps the codes for later steps when a vector is passed.
    // Each call has its own Writer, which closes and builds the indexes when the call returns.
    auto two = [&](const char* table, const char* codeF, const char* nameF,
                   const std::vector<std::pair<std::string, std::string>>& rows,
                   std::vector<std::string>* codes) {
        Writer w(def(table), sum_, o_.progress);
        for (const auto& [code, name] : rows) {
            w.add().c(codeF, code).c(nameF, oem(name));
            if (codes) codes->push_back(code);
        }
    };
    two("QZSUBGRU", "SUB_CODIGO", "SUB_NOMBRE",
        {{"0001", "Farmacias"}, {"0002", "Supermercados"}, {"0003", "Bodegas y abastos"},
         {"0004", "Ferreterías"}, {"0005", "Distribuidores mayoristas"}},
        &subs_);
    two("QZZONA", "ZON_CODIGO", "ZON_DESCRI",
        {{"0001", "Gran Caracas"}, {"0002", "Zulia"}, {"0003", "Centro"}, {"0004", "Centro Occidente"},
         {"0005", "Los Andes"}, {"0006", "Oriente"}},
        &zones_);
    two("QZCLICLA", "CLI_CLACOD", "CLI_CLANOM",
        {{"0001", "Clientes A (alto volumen)"}, {"0002", "Clientes B"}, {"0003", "Clientes C"},
         {"0004", "Clientes ocasionales"}},
        &classes_);
    two("QZPROCLA", "PRO_CLACOD", "PRO_CLANOM",
        {{"0001", "Fabricantes nacionales"}, {"0002", "Importadores"}, {"0003", "Servicios"}},
        &supplierClasses_);
    two("QZGRU", "GRU_CODIGO", "GRU_DESCRI",
        {{"0001", "Medicamentos"}, {"0002", "Alimentos"}, {"0003", "Bebidas"},
         {"0004", "Limpieza y hogar"}, {"0005", "Cuidado personal"}, {"0006", "Ferretería"},
         {"0007", "Papelería"}, {"0008", "Textiles bordados"}},
        &groups_);
    two("QZMARCA", "MAR_CODIGO", "MAR_DESCRI",
        {{"0001", "Polar"}, {"0002", "La Campiña"}, {"0003", "Pampero"}, {"0004", "Mavesa"},
         {"0005", "Genven"}, {"0006", "Calox"}, {"0007", "Sindoni"}, {"0008", "Ávila Bordados"}},
        &brands_);
    two("QZALM", "ALM_CODIGO", "ALM_DESCRI",
        {{"01", "Almacén principal Caracas"}, {"02", "Depósito Valencia"}, {"03", "Depósito Maracaibo"}},
        nullptr);
    {
        // Each block scopes its Writer, so the table is closed and indexed before the next one is
        // created.
        Writer w(def("TERCEROS"), sum_, o_.progress);
        w.add().c("TER_CODIGO", "1").c("TER_DESCRI", oem("Droguería Nacional Tránsito, C.A."));
        w.add().c("TER_CODIGO", "2").c("TER_DESCRI", oem("Consorcio Andino Importación"));
    }
    {
        Writer w(def("CALPVP"), sum_, o_.progress);
        const char* names[8] = {"Detal", "Mayor", "Distribuidor", "Especial", "Farmacia",
                                "Institucional", "Exportación", "Empleados"};
        // A single record names the eight price levels, in fields PVP_NOMA to PVP_NOMH.
        w.add();
        for (int i = 0; i < 8; ++i)
            w.c((std::string("PVP_NOM") + static_cast<char>('A' + i)).c_str(), oem(names[i]));
    }
    {
        Writer w(def("TRABAN"), sum_, o_.progress);
        // TRA_UTILID says whether a transaction code adds to the balance or takes from it.
        // bankMove() in documents() uses the same split, treating only DEP and NC as additions.
        w.add().c("TRA_CODIGO", "DEP").c("TRA_DESCRI", oem("Depósito")).c("TRA_UTILID", "SUMA");
        w.add().c("TRA_CODIGO", "NC").c("TRA_DESCRI", oem("Nota de crédito")).c("TRA_UTILID", "SUMA");
        w.add().c("TRA_CODIGO", "CHE").c("TRA_DESCRI", oem("Cheque emitido")).c("TRA_UTILID", "RESTA");
        w.add().c("TRA_CODIGO", "ND").c("TRA_DESCRI", oem("Nota de débito")).c("TRA_UTILID", "RESTA");
        w.add().c("TRA_CODIGO", "TRF").c("TRA_DESCRI", oem("Transferencia emitida")).c("TRA_UTILID", "RESTA");
    }
    {
        Writer w(def("QZBCO"), sum_, o_.progress);
        const char* names[3] = {"Banco de Venezuela cta. corriente", "Banesco cta. corriente",
                                "Mercantil cta. corriente"};
        // Bank i takes banks_[i] as its code and acct::bank(i) as its account, the same pairing
        // bankMove() uses for its postings.
        for (int i = 0; i < 3; ++i)
            w.add().c("BCO_CODIGO", banks_[static_cast<std::size_t>(i)]).c("BCO_DESCRI", oem(names[i]))
                .c("BCO_CTABAN", "0" + zero(102 + i * 32, 3) + "0" + zero(r_.between(100000, 999999), 6) +
                                     zero(r_.between(1000000000LL % 1000000000, 999999999), 10))
                .c("BCO_CUENTA", acct::bank(i));
    }
}

void Generator::parties() {
    // Counts are capped: customers at 40 per scale up to 5000, suppliers at 15 + 5 per scale up to
    // 500. Supplier codes start at 500 and customer codes at 1000, so with at most 500 suppliers
    // the two ranges never meet.
    int nc = std::min(40 * scale_, 5000);
    int ns = std::min(15 + 5 * scale_, 500);
    auto party = [&](bool customer, int i) {
        Party p;
        p.code = zero(customer ? 1000 + i : 500 + i, 8);
        // The draws inside party() follow a fixed order. A legal party gets a firm name and, 3 %
        // of the time, no id at all; a natural person gets a personal name and a 'V' id.
        p.legal = r_.chance(customer ? 0.8 : 0.9);
        const City& city = kCities[static_cast<std::size_t>(r_.below(static_cast<int>(kCities.size())))];
        if (p.legal) {
            p.name = r_.pick(kFirmWords) + " " + r_.pick(kFirmNames) + r_.pick(kFirmSuffix);
            p.rif = r_.chance(0.03) ? "" : rif(r_, r_.chance(0.05) ? 'G' : 'J');
        } else {
            p.name = r_.pick(kLastNames) + " " + r_.pick(kFirstNames);
            p.rif = rif(r_, 'V');
        }
        p.seller = sellers_[static_cast<std::size_t>(r_.below(static_cast<int>(sellers_.size())))].code;
        p.sub = r_.pick(subs_);
        // The zone comes from the city's position in kCities, modulo the zone count, not from a
        // draw. With six cities and six zones, each city has its own zone.
        p.zone = zones_[static_cast<std::size_t>(&city - &kCities[0]) % zones_.size()];
        // Only legal customers withhold VAT, about a third of them, at 75 %. settle() later holds
        // back that share of each invoice's tax.
        p.vatWithheld = (customer && p.legal && r_.chance(0.35)) ? 75 : 0;
        p.weight = 0.2 + r_.unit() * r_.unit() * 4;
        return std::make_tuple(p, city);
    };
    // Writes one QZCLI or QZPRO record, leaving empty the fields that belong only to the other
    // kind. Draws happen in the chain's order, and the conditional ones, such as CLI_NIT, are
    // drawn only for the kind that uses them.
    auto write = [&](Writer& w, const Party& p, const City& city, bool customer) {
        w.add()
            .c("CLI_CODIGO", p.code).c("CLI_NOMBRE", oem(p.name)).c("CLI_RIF", p.rif)
            .c("CLI_NIT", customer ? "" : (r_.chance(0.3) ? zero(r_.between(100000, 9999999), 10) : ""))
            .c("CLI_RESIDE", (!customer && r_.chance(0.05)) ? "N" : "S")
            .c("CLI_TIPPER", p.legal ? "J" : "N").n("CLI_PORIVA", p.vatWithheld)
            .c("CLI_CLICLA", customer ? r_.pick(classes_) : "")
            .c("CLI_PROCLA", customer ? "" : r_.pick(supplierClasses_))
            .c("CLI_SUB", customer ? p.sub : "").c("CLI_CODVEN", customer ? p.seller : "")
            .c("CLI_SITUAC", r_.pick(std::vector<std::string>{"A", "A", "A", "A", "I", "S"}))
            .c("CLI_NOMLIC", p.legal ? oem(r_.pick(kFirstNames) + " " + r_.pick(kLastNames)) : "")
            .c("CLI_NOMCOM", oem(p.name))
            .c("CLI_DIR1", oem(r_.pick(kStreets) + ", Edif. " + r_.pick(kFirmNames)))
            .c("CLI_DIR2", oem("Piso " + std::to_string(r_.between(1, 12)) + ", Local " +
                               std::to_string(r_.between(1, 40))))
            .c("CLI_DIR3", oem(city.name)).c("CLI_DIR4", oem(city.state))
            .c("CLI_CIUDET", oem(city.state)).c("CLI_ZONA", oem(city.name)).c("CLI_CODZON", p.zone)
            .c("CLI_AREA", city.area).c("CLI_TEL1", zero(r_.between(2000000, 9999999), 7))
            .c("CLI_TEL2", r_.chance(0.5) ? "0414" + zero(r_.between(1000000, 9999999), 7) : "")
            .d("CLI_FCHNAC", p.legal ? xb::kEmptyDate
                                     : ymd(r_.between(1950, 2000), r_.between(1, 12), r_.between(1, 28)))
            .c("CLI_REPRES", oem(r_.pick(kFirstNames) + " " + r_.pick(kLastNames)));
    };
    {
        Writer w(def("QZCLI"), sum_, o_.progress);
        for (int i = 0; i < nc; ++i) {
            auto [p, city] = party(true, i);
            write(w, p, city, true);
            customers_.push_back(p);
        }
    }
    {
        Writer w(def("QZPRO"), sum_, o_.progress);
        for (int i = 0; i < ns; ++i) {
            auto [p, city] = party(false, i);
            // legal is set after party() drew the name and id, so CLI_TIPPER is "J" for every
            // supplier whatever kind of name it got.
            p.legal = true;
            write(w, p, city, false);
            suppliers_.push_back(p);
        }
    }
    {
        Writer w(def("QZBEN"), sum_, o_.progress);
        // The order is fixed because the month-end bills in documents() pick payees by position
        // (0, 1, 2, 4 and 9). The type letter sets both legal and the id's letter.
        const std::vector<std::pair<std::string, std::string>> ben = {
            {"Inmobiliaria Los Palos Grandes, C.A.", "J"}, {"CANTV Servicios", "J"},
            {"Corpoelec Distribución", "G"}, {"Transporte Guárico Express, C.A.", "J"},
            {"Abog. Rafael Peñaloza", "V"}, {"Vigilancia Centinela, C.A.", "J"},
            {"Publicidad Ágil, C.A.", "J"}, {"Contador Público Inés Márquez", "V"},
            {"Hidrocapital", "G"}, {"Fletes Orinoco, C.A.", "J"}};
        for (std::size_t i = 0; i < ben.size(); ++i) {
            Party p;
            p.code = zero(static_cast<long long>(i) + 1, 8);
            p.name = ben[i].first;
            p.legal = ben[i].second != "V";
            p.rif = rif(r_, ben[i].second[0]);
            payees_.push_back(p);
            w.add().c("BEN_CODIGO", p.code).c("BEN_NOMBRE", oem(p.name)).c("BEN_RIF", p.rif)
                .c("BEN_DIREC1", oem(r_.pick(kStreets) + ", Caracas"))
                .c("BEN_TELEFO", "0212" + zero(r_.between(2000000, 9999999), 7))
                .c("BEN_TIPPER", p.legal ? "J" : "N").c("BEN_RESIDE", "S");
        }
    }
}

void Generator::products() {
    // At most 3000 products, 60 per scale. Product i belongs to group i % 8, so the groups take
    // turns and each holds about an eighth.
    int np = std::min(60 * scale_, 3000);
    const std::vector<std::vector<std::string>> words = {
        {"Acetaminofén 500 mg", "Ibuprofeno 400 mg", "Loratadina 10 mg", "Amoxicilina 500 mg",
         "Omeprazol 20 mg", "Vitamina C 1 g"},
        {"Harina de maíz precocida 1 kg", "Arroz blanco 1 kg", "Pasta larga 1 kg",
         "Café molido 500 g", "Azúcar refinada 1 kg", "Caraotas negras 500 g"},
        {"Malta 355 ml", "Refresco cola 2 l", "Agua mineral 1,5 l", "Jugo de guayaba 1 l",
         "Ron añejo 0,75 l"},
        {"Jabón en polvo 1 kg", "Lavaplatos en crema 500 g", "Cloro 1 l", "Desinfectante 1 l"},
        {"Champú 400 ml", "Crema dental 100 ml", "Jabón de tocador 3x110 g", "Desodorante 50 g"},
        {"Tornillo 1/4 x 2\" (caja)", "Cinta teflón", "Llave de paso 1/2\"", "Brocha 2\""},
        {"Resma carta 500 hojas", "Cuaderno 100 hojas", "Bolígrafo azul (caja)", "Carpeta manila"},
        {"Franela bordada logo", "Gorra bordada", "Chemise bordada", "Parche bordado"}};
    Writer w(def("QZINV"), sum_, o_.progress);
    for (int i = 0; i < np; ++i) {
        Product p;
        int g = i % static_cast<int>(groups_.size());
        const auto& list = words[static_cast<std::size_t>(g)];
        p.group = groups_[static_cast<std::size_t>(g)];
        // Group 7 always takes brand 7; the other groups draw one of brands 0 to 6.
        p.brand = brands_[static_cast<std::size_t>(g == 7 ? 7 : r_.below(7))];
        p.code = std::string("P") + zero(g + 1, 2) + "-" + zero(i + 1, 5);
        // Descriptions cycle through the group's list once per round of groups, and when they
        // repeat a suffix numbers the round. With six words, product 48 of group 0 gets the first
        // word and " presentación 2".
        p.descr = list[static_cast<std::size_t>(i / static_cast<int>(groups_.size())) % list.size()];
        if (i >= static_cast<int>(groups_.size() * list.size()))
            p.descr += " presentación " + std::to_string(i / static_cast<int>(groups_.size() * list.size()) + 1);
        p.unit = g == 6 ? "PAQ" : "UND";
        p.cost = round2(2 + r_.unit() * 60);
        p.exempt = g == 0 || (g == 1 && r_.chance(0.5));  // medicines and staple food
        // Only medicines and food are kept by lots, so only they get lot names and stock book
        // lots.
        p.lots = g == 0 || g == 1;
        p.perBox = r_.pick(std::vector<double>{6, 12, 12, 24, 0});
        p.weight = round2(0.1 + r_.unit() * 2);
        // Level A sells at 1.45 times cost, and each level after it drops 0.04, down to 1.17 for
        // H.
        for (int k = 0; k < 8; ++k) p.price[k] = round2(p.cost * (1.45 - 0.04 * k));
        for (std::size_t wh = 0; wh < warehouses_.size(); ++wh) {
            // Joins the first year's last two digits, the product's position and the place number.
            // Product 0 in place 2, with y1_ % 100 equal to 7, gets "L07-0001-2".
            std::string lot = p.lots ? "L" + zero(y1_ % 100, 2) + "-" + zero(i + 1, 4) + "-" +
                                           std::to_string(wh + 1)
                                     : "";
            p.lot.push_back(lot);
            if (p.lots) {
                // Opening lots were made 10 to 90 days before the first day and expire 200 to 900
                // days after it, so some expire within the two generated years.
                const DayNumber made = start_ - r_.between(10, 90);
                book_.addLot(p.code, warehouses_[wh], lot, made, start_ + r_.between(200, 900));
            }
        }
        w.add().c("INV_CODIGO", p.code).c("INV_DESCRI", oem(p.descr)).c("INV_GRUPO", p.group)
            .c("INV_CODMAR", p.brand).n("INV_COSUND", p.cost).n("INV_COSPRO", round2(p.cost * 0.98))
            .n("INV_COSMER", round2(p.cost * 1.05)).n("INV_COSOTR", round2(p.cost / 36.0))
            .n("INV_COSGRU", round2(p.cost * (p.perBox > 0 ? p.perBox : 1)))
            .n("INV_COSFOB", round2(p.cost / 36.0 * 0.8)).n("INV_PREOTR", round2(p.price[0] / 36.0));
        for (int k = 0; k < 8; ++k) {
            char level = static_cast<char>('A' + k);
            double box = p.perBox > 0 ? p.perBox : 1;
            w.n((std::string("INV_PVPU") + level).c_str(), p.price[k])
                .n((std::string("INV_PVPG") + level).c_str(), round2(p.price[k] * box * 0.97))
                .n((std::string("INV_PVPO") + level).c_str(), round2(p.price[k] / 36.0));
            w.n(("INV_CP" + std::to_string(k + 1)).c_str(), 5.0 - 0.5 * k)
                .n(("INV_A" + std::to_string(k + 1)).c_str(), round2(p.price[k] * 0.02));
        }
        w.c("INV_UNDMED", p.unit).c("INV_UNDGRU", p.perBox > 0 ? "CAJA" : "").c("INV_UNDOTR", "USD")
            .n("INV_CXGRU", p.perBox).n("INV_EXIMIN", r_.between(5, 50)).n("INV_IMPLIC", spiritsSurtax(p.descr))
            .n("INV_IMPPVP", round2(p.cost * 0.1)).n("INV_IMPPAT", p.weight)
            .n("INV_PORARA", g == 5 ? 15 : 5).n("INV_PORFAC", 3).n("INV_COMVTA", round2(p.cost * 0.9));
        products_.push_back(std::move(p));
    }
    // The clinic and workshop services go into the same inventory table but not into products_.
    // They are therefore never picked for invoices, purchases or stock levels.
    clinicServices(w);
    workshopService(w);
    // Closed here so the inventory table is complete and indexed before the composite table is
    // created; the destructor's close then does nothing.
    w.close();
    // Composite products: a gift basket and a first-aid kit made of others.
    Writer comp(def("QZCOMP"), sum_, o_.progress);
    // min(5, np / 10) is 5 from scale 1 on, since np is at least 60. Kit k is product 8k + 3, and
    // its parts are 8k + 1, 8k + 10 and 8k + 19, all modulo the product count, so kit 0 is made of
    // products 1, 10 and 19.
    for (int k = 0; k < std::min(5, np / 10); ++k) {
        const Product& kit = products_[static_cast<std::size_t>(8 * k + 3) % products_.size()];
        for (int j = 0; j < 3; ++j) {
            const Product& part = products_[static_cast<std::size_t>(8 * k + j * 9 + 1) % products_.size()];
            double q = r_.between(1, 4);
            comp.add().c("COM_CODIGO", kit.code).c("COM_ARTICU", part.code)
                .c("COM_DESCRI", oem(part.descr)).n("COM_CANTID", q)
                .n("COM_COSTO", round2(part.cost * q)).n("COM_PVP", round2(part.price[0] * q));
        }
    }
}

void Generator::common() {
    {
        Writer w(def("QZEMP"), sum_, o_.progress);
        // Two companies, both with their fiscal year on the second generated year. The main one
        // has an empty location; the second's EMP_UBICAC points at its own subfolder.
        w.add().c("EMP_NOMBRE", oem(company_)).c("EMP_RIF", companyRif_)
            .c("EMP_DIR1", oem("Av. Urdaneta, Esq. de Ánimas")).c("EMP_DIR2", oem("Edif. Karam, Piso 3"))
            .c("EMP_DIR3", "Caracas").c("EMP_DIR4", "Distrito Capital")
            .d("EMP_FECHAI", ymd(y2_, 1, 1)).d("EMP_FECHAC", ymd(y2_, 12, 31)).c("EMP_UBICAC", "");
        w.add().c("EMP_NOMBRE", oem("Textiles Mérida, C.A.")).c("EMP_RIF", "J-29876543-1")
            .c("EMP_DIR1", oem("Av. Las Américas, C.C. Mamayeya")).c("EMP_DIR3", oem("Mérida"))
            .d("EMP_FECHAI", ymd(y2_, 1, 1)).d("EMP_FECHAC", ymd(y2_, 12, 31)).c("EMP_UBICAC", "EMP2\\");
    }
    {
        Writer w(def("CONFIG"), sum_, o_.progress);
        // The rate at the working date, the same value rate() gives that day's documents.
        w.add().n("CON_CAMBIO", rate(working_)).c("CON_MONEDA", "USD");
    }
    {
        Writer w(def("CONFKVR"), sum_, o_.progress);
        w.add().n("CON_CAMBIO", rate(working_));
    }
    struct Concept {
        const char* code;
        const char* descr;
        double legal, natural;
    };
    const std::vector<Concept> concepts = {
        {"002", "Honorarios profesionales no mercantiles", 5, 3},
        {"053", "Servicios prestados por personas jurídicas o naturales", 2, 1},
        {"058", "Arrendamiento de bienes inmuebles", 5, 3},
        {"071", "Fletes y gastos de transporte", 3, 1},
        {"055", "Publicidad y propaganda", 5, 3}};
    Writer cr(def("QZCONRET"), sum_, o_.progress);
    Writer tr(def("QZTABRET"), sum_, o_.progress);
    for (const auto& c : concepts) {
        // The code splits into its first two characters and its third: "058" gives "05" and "8".
        cr.add().c("CTR_NUMERA", std::string(c.code, 2)).c("CTR_LITERA", std::string(c.code + 2, 1))
            .c("CTR_DESCRI", oem(c.descr));
        for (const char* person : {"J", "N"})
            for (const char* res : {"S", "N"}) {
                // One row per person kind and residence, using the legal or natural rate plus one
                // point for non-residents. "058" for a legal non-resident is stored as 058JN at 5
                // + 1 = 6 %.
                double pct = person[0] == 'J' ? c.legal : c.natural;
                if (res[0] == 'N') pct += 1;
                tr.add().c("TBR_CODTAR", std::string(c.code) + person + res).c("TBR_CODIGO", c.code)
                    .c("TBR_DESCRI", oem(c.descr)).n("TBR_PORCEN", pct).n("TBR_SUSTRA", 0);
            }
    }
}

void Generator::settings() {
    // The settings file lives in the exe folder of the company drive. It is removed first so no
    // earlier file is reused, and any failed write throws.
    std::string host = dbf::path::resolve("\\VURUZORE\\exe\\VURUZORE.Ini");
    fs::create_directories(fs::path(host).parent_path());
    fs::remove(host);
    core::Settings s(host);
    auto set = [&](const char* sec, const char* key, const std::string& v) {
        if (!s.writeString(sec, key, v)) throw std::runtime_error(host + ": cannot be written");
    };
    set("Belkane", "FECHA", xb::date::dtoc(working_));
    set("Belkane", "Idusuario", "01");
    set("VIZADA", "NOMBREP", win(company_));
    set("VIZADA", "UBICAP", "\\VURUZORE\\");
    set("VIZADA", "UBICAQZ", "\\VURUZORE\\VUVAVU\\");
    set("VIZADA", "NUMRIF", companyRif_);
    set("VIZADA", "NUMNIT", "0123456789");
    set("VIZADA", "SERIALIMP", "Z1B7004512");  // the fiscal printer's serial
    // Each path ends in a dummy name x, so the parent_path() of the resolved path is the folder
    // itself, which is then created.
    for (const char* dir : {"\\VURUZORE\\KVRTEM\\x", "\\VURUZORE\\KVRTXT\\x", "\\VURUZORE\\CRYSTAL\\x",
                            "\\VURUZORE\\COTIZA\\x", "\\VURUZORE\\REPortes\\x"})
        fs::create_directories(fs::path(dbf::path::resolve(dir)).parent_path());
}

// ---------------------------------------------------------------------------
// Documents

std::string Generator::newLot(const Product& p, std::size_t productIndex, DayNumber d) {
    // Numbers the lots of each product from 1 but writes n + 3, so bought lots end in three digits
    // from 004. They can never equal an opening lot, whose last part is a one-digit place number.
    // The first purchase of product 1 in a year ending in 08 gives "L08-0001-004".
    const int n = ++lotSeq_[p.code];
    return "L" + zero(yearOf(d) % 100, 2) + "-" + zero(static_cast<long long>(productIndex) + 1, 4) + "-" +
           zero(n + 3, 3);
}

// QZLOTES: every lot the stock book met, one record per warehouse and lot.
void Generator::lotsTable() {
    // Must run after documents(), where purchases and transfers add lots to the stock book.
    Writer lots(def("QZLOTES"), sum_, o_.progress);
    for (const auto& r : book_.records())
        lots.add().c("LOT_ALMACE", r.warehouse).c("LOT_CODIGO", r.code).c("LOT_LOTES", r.lot)
            .d("LOT_FCHELA", r.made).d("LOT_FCHVEN", r.expires);
    lots.close();
}

void Generator::documents() {
    // Every Writer stays open until documents() returns. They are destroyed in reverse order, each
    // closing its table and building its indexes, after the clinic and workshop documents have
    // gone through them too.
    Writer fac(def("QZFAC"), sum_, o_.progress);
    Writer mov(def("QZMOVI"), sum_, o_.progress);
    Writer nte(def("QZNOTAE"), sum_, o_.progress);
    Writer ped(def("QZPEDV"), sum_, o_.progress);
    Writer mop(def("QZMOVIP"), sum_, o_.progress);
    Writer cot(def("QZCOTZ"), sum_, o_.progress);
    Writer moc(def("QZMOVIC"), sum_, o_.progress);
    Writer facp(def("QZFACP"), sum_, o_.progress);
    Writer rec(def("QZRECC"), sum_, o_.progress);
    Writer rxc(def("QZRETCXC"), sum_, o_.progress);
    Writer caj(def("QZCAJM"), sum_, o_.progress);
    Writer movb(def("QZMOVB"), sum_, o_.progress);
    Writer com(def("QZCOM"), sum_, o_.progress);
    Writer orc(def("QZORDC"), sum_, o_.progress);
    Writer moo(def("QZMOVIO"), sum_, o_.progress);
    Writer slc(def("QZCOTC"), sum_, o_.progress);
    Writer msc(def("QZMOVIZ"), sum_, o_.progress);
    Writer rpt(def("QZRECP"), sum_, o_.progress);
    Writer ret(def("QZRETIVP"), sum_, o_.progress);
    Writer rxp(def("QZRETCXP"), sum_, o_.progress);
    Writer ord(def("QZORD"), sum_, o_.progress);
    Writer repz(def("REPORTZ"), sum_, o_.progress);
    Writer iva(def("QZIVA"), sum_, o_.progress);
    Writer qzmov(def("QZMOV"), sum_, o_.progress);

    // One VAT rate row per month of both years.
    for (int y = y1_; y <= y2_; ++y)
        for (int m = 1; m <= 12; ++m)
            iva.add().c("IVA_ANOMES", zero(y, 4) + zero(m, 2)).n("TASA_VG", 16).n("TASA_RE", 8)
                .n("TASA_AD", 31).n("IVA_VA", 16);

    // Counters start empty, so each series begins at 1. Cheques and cash deposits start from their
    // own bases instead.
    std::string nFac, nCtl, nNte, nPed, nCot, nRec, nCaj, nCom, nOrc, nSlc, nRpt, nOrd, nZ, nRetiva,
        nChq = "00010000", nDep = "00500000", nVoucher;
    double cashOnHand = 0;                                        // cash and cheques not deposited
    std::vector<std::pair<std::string, double>> undeposited;     // (cash row number, amount)

    auto bankMove = [&](const std::string& bank, DayNumber d, const char* type, double amount,
                        double idb, const std::string& doc, const std::string& order,
                        const char* origin, const std::string& descr, const std::string& party) {
        DayNumber monthEnd = xb::date::fromYmd(yearOf(d), monthOf(d), xb::date::daysInMonth(yearOf(d), monthOf(d)));
        // A bank movement is reconciled once its month ended more than 20 days before the working
        // date. Reconciled rows carry the month's last day as their reconciliation date.
        bool reconciled = monthEnd + 20 < working_;
        movb.add().c("MOV_CUENTA", bank).d("MOV_FECHA", d).c("MOV_TIPO", type).n("MOV_MONTO", amount)
            .n("MOV_IDB", idb).c("MOV_CONCIL", reconciled ? "S" : "N")
            .d("MOV_FCHCON", reconciled ? monthEnd : xb::kEmptyDate).c("MOV_DOCUME", doc)
            .c("MOV_ORDEN", order).c("MOV_ORIGEN", origin).c("MOV_DESCRI", oem(descr))
            .c("MOV_USUARI", user()).c("MOV_CODIGO", party);
        std::size_t bi = static_cast<std::size_t>(std::find(banks_.begin(), banks_.end(), bank) - banks_.begin());
        bool adds = std::string(type) == "DEP" || std::string(type) == "NC";
        // Returns the bank's account and a signed amount for the ledger: positive for DEP and NC,
        // otherwise minus the amount and its debit tax. A CHE of 1000 with 5 of tax gives -1005.
        // The caller decides whether to post it.
        return std::make_pair(acct::bank(static_cast<int>(bi)), adds ? amount : -(amount + idb));
    };

    // Opening: bank balances, capital and stock on the first day.
    for (std::size_t b = 0; b < banks_.size(); ++b) {
        double amount = 250000.0 * scale_ * (b + 1);
        // The returned pair is dropped, so opening balances reach only the bank table.
        // accounting() puts the same amounts into the closing balance of the year before.
        bankMove(banks_[b], start_, "NC", amount, 0, "APERTURA", "", "BCO", "Saldo inicial", "");
    }
    auto lineOut = [&](const char* module, const std::string& party, const std::string& doc,
                       const Product& p, DayNumber d, double qty, bool entry, double unit,
                       const std::string& wh, const std::string& lot, const char* origin,
                       const std::string& operac, const std::string& seller, const char* level,
                       const std::string& asotip, const std::string& asodoc, Writer& w,
                       double invoiced = 0) {
        // Writes one stock movement line and returns its amount rounded to cents. The commission
        // share falls 0.5 per price level from 5 at A. Boxes are the quantity over units per box
        // to two decimals, so 30 units at 12 per box give 2.5. The season is the year followed by
        // A for January to June and B after that.
        double total = round2(qty * unit);
        w.add().c("MOV_MODULO", module).c("MOV_CODCLI", party).c("MOV_DOCUME", doc)
            .c("MOV_CODIGO", p.code).d("MOV_FECHA", d).n("MOV_CANUND", qty).l("MOV_ES", entry)
            .n("MOV_FACTUR", invoiced).n("MOV_COSTO", round2(qty * p.cost)).n("MOV_PVP", unit)
            .n("MOV_TOTAL", total).n("MOV_MTOMER", total).c("MOV_TIPPVP", level)
            .n("MOV_COMPOR", 5.0 - 0.5 * (level[0] - 'A')).n("MOV_COMUNI", round2(unit * 0.02))
            .c("MOV_CODVEN", seller).c("MOV_GRUPO", p.group).c("MOV_MULTMA", p.brand)
            .c("MOV_ALMACE", wh).c("MOV_LOTES", lot).c("MOV_UNIDAD", p.unit)
            .n("MOV_CAJAS", p.perBox > 0 ? std::round(qty / p.perBox * 100) / 100 : 0)
            .c("MOV_EQUIV", "TEMP-" + zero(yearOf(d), 4) + (monthOf(d) <= 6 ? "A" : "B"))
            .c("MOV_ORIGEN", origin).c("MOV_OPERAC", operac)
            .c("MOV_TIPO", entry ? "ENT" : "SAL").c("MOV_ASOTIP", asotip).c("MOV_ASODOC", asodoc)
            .c("MOV_USUARI", user());
        return total;
    };

    // Every product in every place gets its opening level at cost. It is entered into the stock
    // book and posted as inventory against capital.
    for (const auto& p : products_)
        for (std::size_t wh = 0; wh < warehouses_.size(); ++wh) {
            double q = openingLevel(wh);
            lineOut("6", "", "INICIAL", p, start_, q, true, p.cost, warehouses_[wh], p.lot[wh], "INV",
                    "ENTRADA INICIAL", "", "A", "", "", mov);
            book_.enter(p.code, warehouses_[wh], p.lot[wh], start_, q);
            ledger_.post(start_, "Apertura", acct::kInventory, round2(q * p.cost));
            ledger_.post(start_, "Apertura", acct::kCapital, -round2(q * p.cost));
        }

    // Weights of customers for picking.
    std::vector<double> cum;
    double tot = 0;
    // Cumulative weights for picking: weights 1 and 3 give 1 and 4, so a draw of 2.5 on [0, 4)
    // lands on the second customer, which is picked three times as often as the first.
    for (const auto& c : customers_) cum.push_back(tot += c.weight);
    auto pickCustomer = [&]() -> const Party& {
        double x = r_.unit() * tot;
        std::size_t i = static_cast<std::size_t>(std::lower_bound(cum.begin(), cum.end(), x) - cum.begin());
        return customers_[std::min(i, customers_.size() - 1)];
    };

    // Receipt and its application for a settled document.
    auto settle = [&](const Party& c, const std::string& tipo, const std::string& num, DayNumber docDate,
                      DayNumber payDate, double neto, double base, double impto, const std::string& seller,
                      double& paid, double& retiva, std::string& recnum, std::string& docfis) {
        // Withholds the customer's VAT share and, for a fifth of withholding customers, 2 % income
        // tax on the base; the rest is collected. With neto 116, base 100, tax 16 and a 75 %
        // customer, 12 is withheld, 2 more if drawn, and 102 is collected.
        double rv = round2(impto * c.vatWithheld / 100.0);
        double islr = (c.vatWithheld > 0 && r_.chance(0.2)) ? round2(base * 0.02) : 0;
        double cash = round2(neto - rv - islr);
        // Forms 1 to 4, with 2 and 4 twice as likely. Form 4 goes straight to a bank deposit; the
        // others go into the cash box with the kind at that index.
        int forma = r_.pick(std::vector<int>{1, 2, 2, 3, 4, 4});
        recnum = next(nRec);
        const char* banksNames[3] = {"Banco de Venezuela", "Banesco", "Mercantil"};
        std::string bankName = banksNames[r_.below(3)];
        std::string instrument = forma == 1 ? "" : zero(r_.between(10000000, 99999999), 8);
        rec.add().c("FAC_NUMERO", recnum).c("FAC_CODCLI", c.code).d("FAC_FECHA", payDate)
            .d("FAC_FECHAP", payDate).n("FAC_FORMA", forma).n("FAC_PAGADO", cash).n("FAC_NETO", neto)
            .n("FAC_RETIVA", rv).n("FAC_MTORET", islr).n("FAC_RETMUN", 0).c("FAC_NUMPAG", instrument)
            .c("FAC_NOMPAG", forma == 1 ? "" : oem(bankName)).c("FAC_CODVEN", seller)
            .c("FAC_ESTADO", "C").c("FAC_USUARI", user());
        receiptPays(rec, tipo, base, impto);
        // The withholding voucher is the payment's year and month followed by the next number of
        // the series that supplier withholdings share.
        docfis = rv > 0 ? zero(yearOf(payDate), 4) + zero(monthOf(payDate), 2) + next(nRetiva) : "";
        facp.add().c("FAC_CODCLI", c.code).c("FAC_TIPO", tipo).c("FAC_NUMERO", num)
            .c("FAC_RECNUM", recnum).d("FAC_FECHA", docDate).d("FAC_FECHAP", payDate)
            .n("FAC_NETO", neto).n("FAC_PAGADO", cash).n("FAC_RETIVA", rv).n("FAC_MTORET", islr)
            .c("FAC_CODVEN", seller);
        if (islr > 0)
            rxc.add().c("RXC_CODCLI", c.code).c("RXC_TIPDOC", tipo).c("RXC_NUMDOC", num)
                .c("RXC_NUMREC", recnum).d("RXC_FECHA", payDate).n("RXC_MTOSUJ", base)
                .n("RXC_PORCEN", 2).n("RXC_MTORET", islr);
        if (forma == 4) {
            auto [acc, amt] = bankMove(banks_[static_cast<std::size_t>(r_.below(3))], payDate, "DEP", cash, 0,
                                       instrument, "", "VEN", "Depósito recibo " + recnum, c.code);
            ledger_.post(payDate, "Cobranza", acc, amt);
        } else {
            static const char* kinds[4] = {"", "EF", "CH", "TC"};
            std::string row = next(nCaj);
            caj.add().c("CAJ_NUMERO", row).d("CAJ_FECHA", payDate).c("CAJ_HORA", hhmm(r_.between(480, 1080)) + ":00")
                .c("CAJ_TIPO", kinds[forma]).c("CAJ_OPERAC", "I").n("CAJ_MONTO", cash).n("CAJ_NETO", cash)
                .c("CAJ_CODCLI", c.code).c("CAJ_BANCO", forma == 1 ? "" : oem(bankName))
                .c("CAJ_ORIGEN", "REC").c("CAJ_DESCRI", oem("Cobro recibo " + recnum))
                .c("CAJ_USUARI", cashier(r_.below(2)));
            // Cash-box receipts build up until a Saturday deposit moves them to a bank.
            cashOnHand += cash;
            ledger_.post(payDate, "Cobranza", acct::kCash, cash);
        }
        // The collection entry balances: cash or bank, plus what was withheld, equals neto, which
        // clears the receivable. paid is the full neto even when less cash came in, since the
        // withholdings settle the rest.
        ledger_.post(payDate, "Cobranza", acct::kWithheldByCustomers, rv + islr);
        ledger_.post(payDate, "Cobranza", acct::kReceivable, -neto);
        paid = neto;
        retiva = rv;
    };

    // About scale invoices per working day: 300 per scale a year spread over about 300 working
    // days.
    int invoicesPerYear = 300 * scale_;
    double perDay = invoicesPerYear / 300.0;  // about 300 working days
    double carry = 0;
    // Z report of the day (fiscal printer) gathered from its invoices and notes.
    struct Z {
        std::string firstInv, lastInv, firstCr, lastCr;
        double base = 0, tax = 0, exempt = 0, crBase = 0, crTax = 0;
    } z;

    // Whether d is the last day of its month on which the firm works
    // (Sundays closed), or the last day generated.
    auto lastOpenDayOfMonth = [&](DayNumber d) {
        // Looks at the next working day, skipping a Sunday (dow 1). For a Saturday the 30th before
        // a Sunday the 31st, that day is Monday the 1st, so the Saturday closes the month.
        DayNumber next = d + 1;
        if (xb::date::dow(next) == 1) ++next;
        return next > end_ || monthOf(next) != monthOf(d);
    };
    for (DayNumber d = start_; d <= end_; ++d) {
        int dow = xb::date::dow(d);
        if (dow == 1) continue;  // Sundays closed
        z = Z{};
        // Fractions carry over to later days. At scale 1 a weekday drawing 0.5 adds 1.0 and gives
        // one invoice; Saturdays add half as much.
        carry += perDay * (dow == 7 ? 0.5 : 1.0) * (0.7 + 0.6 * r_.unit());
        int todays = static_cast<int>(carry);
        carry -= todays;

        for (int k = 0; k < todays; ++k) {
            const Party& c = pickCustomer();
            std::string seller = c.seller;
            int source = r_.below(100);  // <20 delivery note, <35 order, <42 quotation
            std::string asotip, asodoc, pedido, quote;
            // Each tuple is product, quantity, price level, place and lot. wanted holds what the
            // customer asks for; lines holds what stock could give, split by lot.
            std::vector<std::tuple<const Product*, double, int, std::string, std::string>> wanted, lines;
            int nl = r_.between(1, 6);
            for (int j = 0; j < nl; ++j) {
                const Product* p = &products_[static_cast<std::size_t>(r_.below(static_cast<int>(products_.size())))];
                // Level A for 60 % of lines, otherwise any of the eight. The main place for 60 %,
                // otherwise one of the other two.
                int level = r_.chance(0.6) ? 0 : r_.below(8);
                std::size_t wh = static_cast<std::size_t>(r_.chance(0.6) ? 0 : r_.between(1, 2));
                double q = r_.between(1, 24);
                wanted.emplace_back(p, q, level, warehouses_[wh], "");
            }
            bool annulled = r_.chance(0.01);
            // Source documents are dated 1 to 6 days before the invoice, never before the first
            // day.
            DayNumber srcDate = d - r_.between(1, 6);
            if (srcDate < start_) srcDate = start_;
            // The goods leave with the delivery note or with the invoice, as
            // far as the place holds them, from the lots that expire first.
            if (annulled) {
                lines = wanted;
            } else {
                // Goods on a delivery note leave on the note's date, all others on the invoice
                // date. take() may return less than asked, or several lots.
                const DayNumber out = source < 20 ? srcDate : d;
                for (auto& [p, q, level, wh, lot] : wanted)
                    for (auto& [l, t] : book_.take(p->code, wh, out, q)) lines.emplace_back(p, t, level, wh, l);
            }
            // When no line could be served, the sale is dropped before any number is taken, so the
            // invoice and note series have no gaps. The draws made for it are still spent.
            if (lines.empty()) continue;
            std::string num = next(nFac);
            // Each note line is marked as fully invoiced, and the note points at the invoice
            // through FAC_ASODOC. The invoice lines below carry NE and the note number.
            if (!annulled && source < 20) {
                asotip = "NE";
                asodoc = next(nNte);
                double bruto = 0;
                for (auto& [p, q, level, wh, lot] : lines)
                    bruto += lineOut("7", c.code, asodoc, *p, srcDate, q, false, p->price[level], wh,
                                     lot, "N/E", "", seller, std::string(1, char('A' + level)).c_str(),
                                     "", "", mov, q);
                nte.add().c("FAC_TIPO", "NE").c("FAC_NUMERO", asodoc).c("FAC_CODCLI", c.code)
                    .c("FAC_CODVEN", seller).d("FAC_FECHA", srcDate).c("FAC_ESTADO", "C")
                    .n("FAC_BRUTO", round2(bruto)).n("FAC_NETO", round2(bruto)).c("FAC_ASODOC", num)
                    .c("FAC_USUARI", user());
            } else if (!annulled && source < 35) {
                asotip = "PD";
                asodoc = pedido = next(nPed);
                double bruto = 0;
                for (auto& [p, q, level, wh, lot] : lines)
                    bruto += lineOut("3", c.code, pedido, *p, srcDate, q, false, p->price[level], wh, "",
                                     "PED", "", seller, std::string(1, char('A' + level)).c_str(), "", "",
                                     mop, q);
                // Orders and quotations keep their lines in their own movement tables and take no
                // stock, so their lot stays empty. Their neto adds 16 % to the whole gross;
                // taxBookData() later rewrites it.
                ped.add().c("FAC_TIPO", "PD").c("FAC_NUMERO", pedido).c("FAC_CODCLI", c.code)
                    .c("FAC_CODVEN", seller).d("FAC_FECHA", srcDate).c("FAC_ESTADO", "C")
                    .n("FAC_BRUTO", round2(bruto)).n("FAC_NETO", round2(bruto * 1.16)).c("FAC_USUARI", user());
            } else if (!annulled && source < 42) {
                quote = next(nCot);
                double bruto = 0;
                for (auto& [p, q, level, wh, lot] : lines)
                    bruto += lineOut("1", c.code, quote, *p, srcDate, q, false, p->price[level], wh, "",
                                     "COT", "", seller, std::string(1, char('A' + level)).c_str(), "", "",
                                     moc, q);
                cot.add().c("FAC_TIPO", "CT").c("FAC_NUMERO", quote).c("FAC_CODCLI", c.code)
                    .c("FAC_NOMCLI", oem(c.name)).c("FAC_CODVEN", seller).d("FAC_FECHA", srcDate)
                    .c("FAC_ESTADO", "C").n("FAC_BRUTO", round2(bruto)).n("FAC_NETO", round2(bruto * 1.16))
                    .c("FAC_OBSER", oem("Cotización aprobada por el cliente")).c("FAC_USUARI", user());
            }

            // The invoice and its lines.
            double bruto = 0, exempt = 0, cost = 0;
            if (!annulled) {
                for (auto& [p, q, level, wh, lot] : lines) {
                    double t = lineOut("3", c.code, num, *p, d, q, false, p->price[level], wh, lot,
                                       "FAC", "", seller, std::string(1, char('A' + level)).c_str(), asotip,
                                       asodoc, mov);
                    bruto += t;
                    if (p->exempt) exempt += t;
                    cost += round2(q * p->cost);
                }
            } else {
                // An annulled invoice writes no lines and moves no stock. Its totals still come
                // from the wanted lines, so the header shows what it would have charged.
                for (auto& [p, q, level, wh, lot] : lines) {
                    bruto += round2(q * p->price[level]);
                    if (p->exempt) exempt += round2(q * p->price[level]);
                }
            }
            bruto = round2(bruto);
            exempt = round2(exempt);
            // Tax falls on the taxed part only: bruto 200 with 50 exempt gives base 150, tax 24
            // and neto 224.
            double base = round2(bruto - exempt);
            double impto = round2(base * 0.16);
            double neto = round2(bruto + impto);
            // Terms of 0 to 45 days, 30 most often.
            int days = r_.pick(std::vector<int>{0, 15, 30, 30, 45});
            DayNumber due = d + days;
            // Payment lands from 5 days before to 40 days after the due date, never before the
            // invoice.
            DayNumber pay = due + r_.between(-5, 40);
            if (pay < d) pay = d;
            bool overdueUnpaid = r_.chance(0.02);
            double paid = 0, retiva = 0;
            std::string recnum, docfis, estado = annulled ? "A" : "P";
            DayNumber paidOn = xb::kEmptyDate;
            // Settled when paid by the working date, except for 2 % kept overdue. An open invoice
            // gets a 40 % payment on account 30 % of the time.
            if (!annulled && pay <= working_ && !overdueUnpaid) {
                settle(c, "FC", num, d, pay, neto, base, impto, seller, paid, retiva, recnum, docfis);
                estado = "C";
                paidOn = pay;
            } else if (!annulled && r_.chance(0.3)) {
                paid = round2(neto * 0.4);  // a partial payment on account
            }
            // Keeps the counter's last five digits after "00-": counter "00000012" gives
            // "00-00012".
            std::string ctl = next(nCtl);
            fac.add().c("FAC_TIPO", "FC").c("FAC_NUMERO", num).c("FAC_CODCLI", c.code)
                .c("FAC_SUBCLI", r_.chance(0.05) ? pickCustomer().code : "").c("FAC_CODVEN", seller)
                .d("FAC_FECHA", d).d("FAC_FECHAV", due).n("FAC_DIAS", days).d("FAC_FECHAP", paidOn)
                .c("FAC_ESTADO", estado).n("FAC_BRUTO", bruto).n("FAC_EXONER", exempt).n("FAC_DESCUE", 0)
                .n("FAC_IMPTO", impto).n("FAC_IVA", 16).n("FAC_NETO", neto).n("FAC_PAGADO", paid)
                .n("FAC_RETIVA", retiva).n("FAC_CAMBIO", rate(d)).n("FAC_COSTO", round2(cost))
                .c("FAC_CONTRI", c.legal ? "S" : "N").c("FAC_NUMCON", "00-" + ctl.substr(3))
                .c("FAC_DOCFIS", docfis).c("FAC_DOCNIT", quote).c("FAC_NUMPED", pedido)
                .c("FAC_ASODOC", asotip == "NE" ? asodoc : "").c("FAC_RECNUM", recnum)
                .c("FAC_MODULO", r_.chance(0.8) ? "V" : "L").c("FAC_USUARI", user());
            // Annulled invoices stop here: they join no Z report and post nothing.
            if (annulled) continue;
            if (z.firstInv.empty()) z.firstInv = num;
            z.lastInv = num;
            z.base += base;
            z.tax += impto;
            z.exempt += exempt;
            // The sale entry balances: the receivable's neto equals sales plus tax.
            ledger_.post(d, "Ventas", acct::kReceivable, neto);
            ledger_.post(d, "Ventas", acct::kSales, -bruto);
            ledger_.post(d, "Ventas", acct::kVatDebit, -impto);
            ledger_.post(d, "Costo de ventas", acct::kCostOfSales, round2(cost));
            ledger_.post(d, "Costo de ventas", acct::kInventory, -round2(cost));

            // A return of part of the goods a few days later.
            if (r_.chance(0.04) && d + 10 <= end_) {
                DayNumber rd = d + r_.between(2, 10);
                std::string dv = next(nFac);
                auto& [p, q, level, wh, taken] = lines.front();
                double rq = std::max(1.0, std::floor(q / 2));
                std::size_t whi = static_cast<std::size_t>(std::find(warehouses_.begin(), warehouses_.end(), wh) - warehouses_.begin());
                const std::string lot = taken.empty() ? p->lot[whi] : taken;
                double rb = lineOut("5", c.code, dv, *p, rd, rq, true, p->price[level], wh, lot, "D/V",
                                    "", seller, std::string(1, char('A' + level)).c_str(), "", "", mov);
                // The returned goods go back into the lot they left from, or into the place's
                // opening lot when the line had none.
                book_.enter(p->code, wh, lot, rd, rq);
                double rex = p->exempt ? rb : 0;
                double rt = round2((rb - rex) * 0.16);
                fac.add().c("FAC_TIPO", "DV").c("FAC_NUMERO", dv).c("FAC_CODCLI", c.code).c("FAC_CODVEN", seller)
                    .d("FAC_FECHA", rd).d("FAC_FECHAV", rd).d("FAC_FECHAP", rd).c("FAC_ESTADO", "C")
                    .n("FAC_BRUTO", rb).n("FAC_EXONER", rex).n("FAC_IMPTO", rt).n("FAC_IVA", 16)
                    .n("FAC_NETO", round2(rb + rt)).n("FAC_PAGADO", round2(rb + rt)).n("FAC_CAMBIO", rate(rd))
                    .n("FAC_COSTO", round2(rq * p->cost)).c("FAC_CONTRI", c.legal ? "S" : "N")
                    .c("FAC_NUMCON", "00-" + next(nCtl).substr(3)).c("FAC_ASODOC", num).c("FAC_USUARI", user());
                ledger_.post(rd, "Devoluciones", acct::kReturns, rb);
                ledger_.post(rd, "Devoluciones", acct::kVatDebit, rt);
                ledger_.post(rd, "Devoluciones", acct::kReceivable, -round2(rb + rt));
                ledger_.post(rd, "Costo de ventas", acct::kInventory, round2(rq * p->cost));
                ledger_.post(rd, "Costo de ventas", acct::kCostOfSales, -round2(rq * p->cost));
            }
            // Credit and debit notes on the invoice.
            if (r_.chance(0.03)) {
                std::string cr = next(nFac);
                // Takes 5 % off the base, plus its tax. It is dated on the invoice day, so it
                // joins that day's Z report.
                double cb = round2(base * 0.05), ct = round2(cb * 0.16);
                fac.add().c("FAC_TIPO", "CR").c("FAC_NUMERO", cr).c("FAC_CODCLI", c.code).c("FAC_CODVEN", seller)
                    .d("FAC_FECHA", d).d("FAC_FECHAV", d).d("FAC_FECHAP", d).c("FAC_ESTADO", "C")
                    .n("FAC_BRUTO", cb).n("FAC_IMPTO", ct).n("FAC_IVA", 16).n("FAC_NETO", round2(cb + ct))
                    .n("FAC_PAGADO", round2(cb + ct)).n("FAC_CAMBIO", rate(d)).c("FAC_CONTRI", c.legal ? "S" : "N")
                    .c("FAC_NUMCON", "00-" + next(nCtl).substr(3)).c("FAC_ASODOC", num)
                    .c("FAC_OBSER", oem("Descuento por pronto pago")).c("FAC_USUARI", user());
                if (z.firstCr.empty()) z.firstCr = cr;
                z.lastCr = cr;
                z.crBase += cb;
                z.crTax += ct;
                ledger_.post(d, "Devoluciones", acct::kReturns, cb);
                ledger_.post(d, "Devoluciones", acct::kVatDebit, ct);
                ledger_.post(d, "Devoluciones", acct::kReceivable, -round2(cb + ct));
            }
            if (r_.chance(0.02)) {
                std::string db = next(nFac);
                double dbAmt = round2(neto * 0.015);
                // Interest of 1.5 % of neto, dated 30 days after the due date. It is collected 15
                // days later when that is by the working date; that case also means the note is
                // written.
                DayNumber dd = due + 30;
                double dpaid = 0, dret = 0;
                std::string drec, dfis, dest = "P";
                DayNumber dpaidOn = xb::kEmptyDate;
                if (dd + 15 <= working_) {
                    settle(c, "DB", db, dd, dd + 15, dbAmt, dbAmt, 0, seller, dpaid, dret, drec, dfis);
                    dest = "C";
                    dpaidOn = dd + 15;
                }
                if (dd <= end_) {
                    fac.add().c("FAC_TIPO", "DB").c("FAC_NUMERO", db).c("FAC_CODCLI", c.code)
                        .c("FAC_CODVEN", seller).d("FAC_FECHA", dd).d("FAC_FECHAV", dd + 15)
                        .d("FAC_FECHAP", dpaidOn).c("FAC_ESTADO", dest).n("FAC_BRUTO", dbAmt)
                        .n("FAC_EXONER", dbAmt).n("FAC_NETO", dbAmt).n("FAC_PAGADO", dpaid)
                        .n("FAC_CAMBIO", rate(dd)).c("FAC_ASODOC", num).c("FAC_RECNUM", drec)
                        .c("FAC_OBSER", oem("Intereses de mora")).c("FAC_USUARI", user());
                    ledger_.post(dd, "Ventas", acct::kReceivable, dbAmt);
                    ledger_.post(dd, "Ventas", acct::kOtherIncome, -dbAmt);
                }
            }
        }

        // Open documents that stay pending: orders, quotations, delivery notes.
        if (r_.chance(0.08 * perDay)) {
            const Party& c = pickCustomer();
            const Product& p = products_[static_cast<std::size_t>(r_.below(static_cast<int>(products_.size())))];
            // done is up to half the quantity. It is recorded on each line as already invoiced,
            // capped at that line's own quantity.
            double q = r_.between(5, 60), done = std::floor(q * r_.unit() * 0.5);
            int kind = r_.below(3);
            // A delivery note takes the goods that the main warehouse holds.
            std::vector<std::pair<std::string, double>> parts = {{p.lot[0], q}};
            // Only the delivery note takes stock, from the main place; if that place holds none,
            // the document is dropped.
            if (kind == 2) parts = book_.take(p.code, "01", d, q);
            if (!parts.empty()) {
            std::string num = kind == 0 ? next(nPed) : kind == 1 ? next(nCot) : next(nNte);
            Writer& h = kind == 0 ? ped : kind == 1 ? cot : nte;
            Writer& l = kind == 0 ? mop : kind == 1 ? moc : mov;
            const char* module = kind == 0 ? "3" : kind == 1 ? "1" : "7";
            double t = 0;
            // q is rebuilt from what was taken, so the cost posted below uses the quantity
            // actually delivered.
            q = 0;
            for (const auto& [lot, part] : parts) {
                t += lineOut(module, c.code, num, p, d, part, false, p.price[0], "01", lot,
                             kind == 2 ? "N/E" : kind == 0 ? "PED" : "COT", "", c.seller, "A", "", "", l,
                             std::min(done, part));
                q += part;
            }
            h.add().c("FAC_TIPO", kind == 0 ? "PD" : kind == 1 ? "CT" : "NE").c("FAC_NUMERO", num)
                .c("FAC_CODCLI", c.code).c("FAC_NOMCLI", oem(c.name)).c("FAC_CODVEN", c.seller)
                .d("FAC_FECHA", d).d("FAC_FECHAV", d + 30).c("FAC_ESTADO", "P").n("FAC_BRUTO", t)
                .n("FAC_NETO", kind == 2 ? t : round2(t * 1.16)).c("FAC_USUARI", user());
            if (kind == 2) {  // goods out on a pending delivery note: cost moves to the customer's account
                ledger_.post(d, "Costo de ventas", acct::kCostOfSales, round2(q * p.cost));
                ledger_.post(d, "Costo de ventas", acct::kInventory, -round2(q * p.cost));
            }
            }
        }

        // Purchases on Mondays: every warehouse place below its opening
        // level is restocked to twice that level, five lines per supplier
        // document; a product kept by lots comes in a new lot.
        if (dow == 2) {
            std::vector<std::pair<const Product*, std::string>> need;
            // A place needs stock when its holding of the product is under its opening level.
            for (const auto& p : products_)
                for (std::size_t wh = 0; wh < warehouses_.size(); ++wh)
                    if (book_.onHand(p.code, warehouses_[wh]) < openingLevel(wh)) need.push_back({&p, warehouses_[wh]});
            std::size_t per = 5;
            for (std::size_t i = 0; i < need.size(); i += per) {
                const Party& s = suppliers_[static_cast<std::size_t>(r_.below(static_cast<int>(suppliers_.size())))];
                // The order number follows its series, while the supplier's invoice number is
                // eight random digits. The order is dated a week earlier, never before the first
                // day.
                std::string onum = next(nOrc), num = zero(r_.between(1000, 999999), 8);
                DayNumber od = d - 7 < start_ ? start_ : d - 7;
                if (r_.chance(0.3)) {  // a quotation request went before the order
                    std::string sn = next(nSlc);
                    const Product& p = *need[i].first;
                    // A request for 100 units of the batch's first product at cost, three days
                    // before the order, recorded as fully answered.
                    double t = lineOut("2", s.code, sn, p, od - 3, 100, false, p.cost, need[i].second, "",
                                       "SLC", "", "", "A", "", "", msc, 100);
                    slc.add().c("FAC_TIPO", "SC").c("FAC_NUMERO", sn).c("FAC_CODCLI", s.code)
                        .d("FAC_FECHA", od - 3).c("FAC_ESTADO", "C").n("FAC_BRUTO", t).n("FAC_NETO", round2(t * 1.16))
                        .c("FAC_TIPMON", "BOLIVARES").c("FAC_USUARI", user());
                }
                double bruto = 0, exempt = 0, cost = 0;
                for (std::size_t j = i; j < std::min(need.size(), i + per); ++j) {
                    const Product& p = *need[j].first;
                    const std::string& wh = need[j].second;
                    std::size_t whi = static_cast<std::size_t>(std::find(warehouses_.begin(), warehouses_.end(), wh) - warehouses_.begin());
                    const double gap = 2 * openingLevel(whi) - book_.onHand(p.code, wh);
                    // Rounds the gap up to tens, at least 10, then adds 0 to 20 more. With level
                    // 80 and 33 on hand the gap is 127, so 130 to 150 units come in.
                    double q = std::max(10.0, std::ceil(gap / 10.0) * 10.0) + 10.0 * r_.between(0, 2);
                    std::string lot;
                    // A product kept by lots gets a fresh lot, registered in the stock book before
                    // the goods enter it.
                    if (p.lots) {
                        lot = newLot(p, static_cast<std::size_t>(&p - products_.data()), d);
                        book_.addLot(p.code, wh, lot, d - r_.between(10, 60), d + r_.between(90, 480));
                    }
                    // The order line is marked as fully received; the purchase line is the one
                    // that enters stock.
                    lineOut("4", s.code, onum, p, od, q, true, p.cost, wh, "", "ORC", "", "", "A", "", "", moo, q);
                    double t = lineOut("4", s.code, num, p, d, q, true, p.cost, wh, lot, "COM", "", "", "A",
                                       "", "", mov);
                    book_.enter(p.code, wh, lot, d, q);
                    bruto += t;
                    cost += t;
                    if (p.exempt) exempt += t;
                }
                bruto = round2(bruto);
                exempt = round2(exempt);
                double base = round2(bruto - exempt), impto = round2(base * 0.16), neto = round2(bruto + impto);
                orc.add().c("FAC_TIPO", "OC").c("FAC_NUMERO", onum).c("FAC_CODCLI", s.code).d("FAC_FECHA", od)
                    .c("FAC_ESTADO", "C").n("FAC_BRUTO", bruto).n("FAC_EXONER", exempt).n("FAC_IMPTO", impto)
                    .n("FAC_NETO", neto).c("FAC_USUARI", user());
                // Payment: VAT withheld at 75 %, the rest by cheque 30 days later.
                DayNumber pay = d + 30;
                bool paid = pay <= working_;
                // 75 % of the tax is withheld on every taxed purchase, paid or not. The voucher
                // number comes from the series that customer withholdings use too.
                double rv = round2(impto * 0.75);
                std::string rnum;
                std::string voucher;
                if (impto > 0) {
                    voucher = zero(yearOf(d), 4) + zero(monthOf(d), 2) + next(nRetiva);
                    ret.add().c("FAC_TIPO", "FC").c("FAC_CODCLI", s.code).c("FAC_NUMERO", num)
                        .c("RTI_NUMTRA", voucher).d("RTI_FECHA", d).n("RTI_MONTO", rv);
                }
                if (paid) {
                    rnum = next(nRpt);
                    std::string chq = next(nChq);
                    double cash = round2(neto - rv);
                    rpt.add().c("FAC_NUMERO", rnum).c("FAC_CODCLI", s.code).d("FAC_FECHA", pay)
                        .d("FAC_FECHAP", pay).n("FAC_FORMA", 2).n("FAC_PAGADO", cash).n("FAC_NETO", neto)
                        .n("FAC_RETIVA", rv).c("FAC_NUMPAG", chq).c("FAC_NOMPAG", oem("Banesco"))
                        .c("FAC_ESTADO", "C").c("FAC_USUARI", user());
                    receiptPays(rpt, "FC", base, impto);
                    auto [acc, amt] = bankMove(banks_[1], pay, "CHE", cash, round2(cash * 0.005), chq, "", "COM",
                                               "Pago a proveedor " + s.code, s.code);
                    // The payment entry balances: payable neto against the withholding, the cheque
                    // plus its 0.5 % debit tax taken from the bank, and that tax charged as an
                    // expense.
                    ledger_.post(pay, "Pagos", acct::kPayable, neto);
                    ledger_.post(pay, "Pagos", acct::kWithholdingsDue, -rv);
                    ledger_.post(pay, "Pagos", acc, amt);
                    ledger_.post(pay, "Pagos", acct::kBankCharges, round2(cash * 0.005));
                }
                com.add().c("FAC_TIPO", "FC").c("FAC_NUMERO", num).c("FAC_CODCLI", s.code).d("FAC_FECHA", d)
                    .d("FAC_FECHAV", pay).n("FAC_DIAS", 30).d("FAC_FECHAP", paid ? pay : xb::kEmptyDate)
                    .c("FAC_ESTADO", paid ? "C" : "P").n("FAC_BRUTO", bruto).n("FAC_EXONER", exempt)
                    .n("FAC_IMPTO", impto).n("FAC_IVA", 16).n("FAC_NETO", neto).n("FAC_PAGADO", paid ? neto : 0)
                    .n("FAC_RETIVA", impto > 0 ? rv : 0).n("FAC_CAMBIO", rate(d)).n("FAC_COSTO", round2(cost))
                    .c("FAC_CONTRI", "S").c("FAC_NUMCON", "00-" + zero(r_.between(100000, 999999), 6))
                    .c("FAC_DOCFIS", voucher).c("FAC_NUMPED", onum).c("FAC_RECNUM", rnum)
                    .c("FAC_TERCER", r_.chance(0.1) ? "1" : "").c("FAC_USUARI", user());
                // The purchase entry: stock at gross, tax as credit, neto as payable.
                ledger_.post(d, "Compras", acct::kInventory, bruto);
                ledger_.post(d, "Compras", acct::kVatCredit, impto);
                ledger_.post(d, "Compras", acct::kPayable, -neto);
            }
        }

        // Deposit of the cash box on Saturdays (the last week stays pending).
        if (dow == 7 && cashOnHand > 0 && d + 7 <= working_) {
            // The whole cash box goes to one drawn bank, and the deposit is also written as an
            // outgoing cash-box row.
            std::string dep = next(nDep), row = next(nCaj);
            std::size_t b = static_cast<std::size_t>(r_.below(3));
            caj.add().c("CAJ_NUMERO", row).d("CAJ_FECHA", d).c("CAJ_HORA", "17:30:00").c("CAJ_TIPO", "EF")
                .c("CAJ_OPERAC", "E").n("CAJ_MONTO", round2(cashOnHand)).n("CAJ_NETO", round2(cashOnHand))
                .c("CAJ_CODBCO", banks_[b]).c("CAJ_BANCO", oem(b == 0 ? "Banco de Venezuela" : b == 1 ? "Banesco" : "Mercantil"))
                .c("CAJ_NUMDEP", dep).d("CAJ_FCHDEP", d).c("CAJ_ORIGEN", "CAJ")
                .c("CAJ_DESCRI", oem("Depósito de caja")).c("CAJ_USUARI", cashier(0));
            auto [acc, amt] = bankMove(banks_[b], d, "DEP", round2(cashOnHand), 0, dep, "", "CAJ",
                                       "Depósito de caja " + dep, "");
            ledger_.post(d, "Depositos", acc, amt);
            ledger_.post(d, "Depositos", acct::kCash, -round2(cashOnHand));
            // Reset so next week's deposit starts from zero.
            cashOnHand = 0;
        }

        // Month end (the month's last open day: a month that ends on a
        // Sunday closes on the Saturday): payment orders to payees, bank
        // charges, a transfer and an adjustment of stock.
        if (lastOpenDayOfMonth(d)) {
            struct Bill {
                std::size_t payee;
                double amount;
                const char* isrlConcept;
                const std::string* account;
            };
            // Payees are picked by position in payees_, and rent and freight grow with scale. Each
            // amount then varies by up to 10 % either way.
            std::vector<Bill> bills = {{0, 18000.0 * scale_, "058", &acct::kRent},
                                       {1, 2500, "053", &acct::kServices},
                                       {2, 3200, "053", &acct::kServices},
                                       {4, 6000, "002", &acct::kServices},
                                       {9, 4500.0 * scale_, "071", &acct::kServices}};
            for (const auto& b : bills) {
                const Party& p = payees_[b.payee];
                double base = round2(b.amount * (0.9 + 0.2 * r_.unit()));
                double tax = round2(base * 0.16);
                std::string tarifa = std::string(b.isrlConcept) + (p.legal ? "J" : "N") + "S";
                // The same rates as the resident rows of QZTABRET: 053 at 2 or 1 %, 071 at 3 or 1
                // %, the others at 5 or 3 %, for a legal or natural payee.
                double pct = std::string(b.isrlConcept) == "053" ? (p.legal ? 2 : 1)
                             : std::string(b.isrlConcept) == "071" ? (p.legal ? 3 : 1) : (p.legal ? 5 : 3);
                // No income tax is withheld from payees whose id begins with G.
                bool withhold = p.rif[0] != 'G';
                double islr = withhold ? round2(base * pct / 100) : 0;
                // A rent base of 18000 to a legal payee gives tax 2880, 900 withheld at 5 %, and a
                // cheque of 19980.
                double netAmt = round2(base + tax - islr);
                std::string on = next(nOrd), chq = next(nChq);
                ord.add().c("ORD_NUMERO", on).c("ORD_CODIGO", p.code).d("ORD_FECHA", d).c("ORD_TIPO", "OP")
                    .c("ORD_ESTADO", "C").n("ORD_MONTO", base).n("ORD_NETO", netAmt).n("ORD_FORMA", 2)
                    .c("ORD_REFERE", chq).c("ORD_BENBCO", oem("Banco de Venezuela")).n("ORD_MTORET", islr)
                    .n("ORD_PORIVA", 16).n("ORD_ISV_VG", tax).n("ORD_DEBE", round2(base + tax)).n("ORD_HABER", 0)
                    .c("ORD_NUMCON", zero(r_.between(100000, 999999), 8)).c("ORD_USUARI", user());
                if (islr > 0)
                    rxp.add().c("RXP_CODPRO", p.code).c("RXP_TIPDOC", "OP").c("RXP_NUMDOC", on).c("RXP_NUMCBT", on)
                        .d("RXP_FECHA", d).c("RXP_CODTAR", tarifa).n("RXP_MTOSUJ", base).n("RXP_PORCEN", pct)
                        .n("RXP_MTORET", islr);
                auto [acc, amt] = bankMove(banks_[0], d, "CHE", netAmt, round2(netAmt * 0.005), chq, on, "ORD",
                                           "Orden de pago " + on, p.code);
                // Balances: the expense base plus credit tax, less the withholding, equals the
                // cheque. The cheque's debit tax is both taken from the bank and charged as an
                // expense.
                ledger_.post(d, "Gastos", *b.account, base);
                ledger_.post(d, "Gastos", acct::kVatCredit, tax);
                ledger_.post(d, "Gastos", acct::kWithholdingsDue, -islr);
                ledger_.post(d, "Gastos", acc, amt);
                ledger_.post(d, "Gastos", acct::kBankCharges, round2(netAmt * 0.005));
            }
            // Withholdings on service purchases from suppliers.
            if (!suppliers_.empty()) {
                const Party& s = suppliers_[static_cast<std::size_t>(r_.below(static_cast<int>(suppliers_.size())))];
                std::string num = zero(r_.between(1000, 999999), 8);
                double base = round2(3000 + r_.unit() * 5000), tax = round2(base * 0.16);
                double islr = round2(base * 0.02);
                com.add().c("FAC_TIPO", "FC").c("FAC_NUMERO", num).c("FAC_CODCLI", s.code).d("FAC_FECHA", d)
                    .d("FAC_FECHAV", d).d("FAC_FECHAP", d).c("FAC_ESTADO", "C").n("FAC_BRUTO", base)
                    .n("FAC_IMPTO", tax).n("FAC_IVA", 16).n("FAC_NETO", round2(base + tax))
                    .n("FAC_PAGADO", round2(base + tax)).n("FAC_MTORET", islr).n("FAC_CAMBIO", rate(d))
                    .c("FAC_CONTRI", "S").c("FAC_NUMCON", "00-" + zero(r_.between(100000, 999999), 6))
                    .c("FAC_OBSER", oem("Servicio de mantenimiento")).c("FAC_USUARI", user());
                // The voucher number comes from its own series, nVoucher; for the payment orders
                // above, the order number serves as the voucher number.
                rxp.add().c("RXP_CODPRO", s.code).c("RXP_TIPDOC", "FC").c("RXP_NUMDOC", num)
                    .c("RXP_NUMCBT", next(nVoucher)).d("RXP_FECHA", d).c("RXP_CODTAR", "053JS")
                    .n("RXP_MTOSUJ", base).n("RXP_PORCEN", 2).n("RXP_MTORET", islr);
                auto [acc, amt] = bankMove(banks_[2], d, "TRF", round2(base + tax - islr), 0,
                                           zero(r_.between(100000, 999999), 8), "", "COM",
                                           "Pago servicio " + s.code, s.code);
                ledger_.post(d, "Gastos", acct::kServices, base);
                ledger_.post(d, "Gastos", acct::kVatCredit, tax);
                ledger_.post(d, "Gastos", acct::kWithholdingsDue, -islr);
                ledger_.post(d, "Gastos", acc, amt);
            }
            // A monthly commission of 150 to 450 on each bank, taken from the bank and charged as
            // an expense.
            for (std::size_t b = 0; b < banks_.size(); ++b) {
                double ch = round2(150 + r_.unit() * 300);
                auto [acc, amt] = bankMove(banks_[b], d, "ND", ch, 0, "COM" + zero(monthOf(d), 2), "", "BCO",
                                           "Comisiones bancarias del mes", "");
                ledger_.post(d, "Gastos", acct::kBankCharges, ch);
                ledger_.post(d, "Gastos", acc, amt);
            }
            // Transfer between warehouses and a count adjustment.
            const Product& p = products_[static_cast<std::size_t>(r_.below(static_cast<int>(products_.size())))];
            // A transfer keeps its lots: each lot taken from the main
            // warehouse enters the second one under the same name.
            for (const auto& [lot, q] : book_.take(p.code, "01", d, 20)) {
                lineOut("6", "", "T" + zero(monthOf(d), 2) + zero(yearOf(d) % 100, 2), p, d, q, false, p.cost, "01",
                        lot, "TRA", "TRASLADO", "", "A", "", "", mov);
                lineOut("6", "", "T" + zero(monthOf(d), 2) + zero(yearOf(d) % 100, 2), p, d, q, true, p.cost, "02",
                        lot, "TRA", "TRASLADO", "", "A", "", "", mov);
                // The lot is registered in the second place with its expiry from the first place
                // before the goods enter it. Stock without lots uses the empty lot name.
                if (!lot.empty()) book_.addLot(p.code, "02", lot, d, book_.expiry(p.code, "01", lot));
                book_.enter(p.code, "02", lot, d, q);
            }
            const Product& a = products_[static_cast<std::size_t>(r_.below(static_cast<int>(products_.size())))];
            double shrink = 0;
            // Shrinkage of up to two units from the main place, at cost.
            for (const auto& [lot, q] : book_.take(a.code, "01", d, 2)) {
                lineOut("6", "", "A" + zero(monthOf(d), 2) + zero(yearOf(d) % 100, 2), a, d, q, false, a.cost, "01",
                        lot, "INV", "SALIDA POR MERMA", "", "A", "", "", mov);
                shrink += q;
            }
            ledger_.post(d, "Ajustes", acct::kCostOfSales, round2(shrink * a.cost));
            ledger_.post(d, "Ajustes", acct::kInventory, -round2(shrink * a.cost));
            // Commissions of the sellers and depreciation of the month.
            double commission = round2(900.0 * scale_ * (0.8 + 0.4 * r_.unit()));
            ledger_.post(d, "Gastos", acct::kCommissions, commission);
            ledger_.post(d, "Gastos", acct::kCash, -commission);
            ledger_.post(d, "Depreciacion", acct::kServices, 850);
            ledger_.post(d, "Depreciacion", acct::kDepreciation, -850);
        }

        // A Z report for any day with a valid invoice or credit note, numbered from its own
        // series. The reduced and additional rate fields stay 0.
        if (!z.firstInv.empty() || !z.firstCr.empty())
            repz.add().c("CAJ_NUMZZZ", next(nZ)).d("CAJ_FCHZZZ", d).c("CAJ_FACDES", z.firstInv)
                .c("CAJ_FACHAS", z.lastInv).c("CAJ_CREDES", z.firstCr).c("CAJ_CREHAS", z.lastCr)
                .n("CAJ_BIMVTA", round2(z.base)).n("CAJ_BIMRED", 0).n("CAJ_BIMADI", 0)
                .n("CAJ_TIVAVE", round2(z.tax)).n("CAJ_TIVARE", 0).n("CAJ_TIVAAD", 0)
                .n("CAJ_TVTEXE", round2(z.exempt)).n("CAJ_BIMCRE", round2(z.crBase)).n("CAJ_BIMRNC", 0)
                .n("CAJ_BIADNC", 0).n("CAJ_TIVANC", round2(z.crTax)).n("CAJ_TIRENC", 0).n("CAJ_TIADNC", 0);
    }

    // Advances received from a few customers (already applied).
    for (int i = 0; i < 4 * scale_; ++i) {
        const Party& c = pickCustomer();
        // Draws a day from the first up to, but not including, the last generated day.
        DayNumber d = start_ + r_.below(static_cast<int>(end_ - start_));
        double amt = round2(1000 + r_.unit() * 4000);
        fac.add().c("FAC_TIPO", "AN").c("FAC_NUMERO", next(nFac)).c("FAC_CODCLI", c.code).c("FAC_CODVEN", c.seller)
            .d("FAC_FECHA", d).d("FAC_FECHAV", d).d("FAC_FECHAP", d).c("FAC_ESTADO", "C").n("FAC_BRUTO", amt)
            .n("FAC_NETO", amt).n("FAC_PAGADO", amt).n("FAC_CAMBIO", rate(d)).c("FAC_USUARI", user());
    }
    // The remaining documents go through the same Writers and counters, so their numbers continue
    // these series. workshopDocuments() also builds jobs_.
    pendingRequests(slc, msc, nSlc);
    pendingPurchaseOrders(orc, moo, nOrc);
    clinicDocuments(fac, mov, nte, nFac, nNte);
    workshopDocuments(fac, mov, nte, cot, moc, nFac, nCtl, nNte, settle);
    // Counts every QZMOVI record appended so far, clinic and workshop lines included.
    sum_.documentLines = mov.rows();
    (void)qzmov;  // the table exists (one sales book opens it) and stays empty
}

// ---------------------------------------------------------------------------
// Accounting: chart, monthly movement tables, vouchers and closings

void Generator::accounting() {
    struct Acc {
        std::string code, name;
        char level;
    };
    // 'M' marks grouping accounts and 'A' posting accounts; only posting accounts receive amounts.
    const std::vector<Acc> chart = {
        {"1", "ACTIVO", 'M'}, {"11", "ACTIVO CIRCULANTE", 'M'}, {"1101", "CAJA", 'M'},
        {acct::kCash, "Caja principal", 'A'}, {"1102", "BANCOS", 'M'},
        {acct::bank(0), "Banco de Venezuela", 'A'}, {acct::bank(1), "Banesco", 'A'},
        {acct::bank(2), "Mercantil", 'A'}, {"1103", "CUENTAS POR COBRAR", 'M'},
        {acct::kReceivable, "Clientes nacionales", 'A'}, {"1104", "IMPUESTOS POR RECUPERAR", 'M'},
        {acct::kVatCredit, "IVA crédito fiscal", 'A'}, {acct::kWithheldByCustomers, "Retenciones de clientes", 'A'},
        {"1105", "INVENTARIOS", 'M'}, {acct::kInventory, "Inventario de mercancía", 'A'},
        {"12", "ACTIVO FIJO", 'M'}, {"1201", "MOBILIARIO Y EQUIPOS", 'M'},
        {acct::kFurniture, "Mobiliario y equipos de oficina", 'A'}, {"1202", "DEPRECIACIÓN ACUMULADA", 'M'},
        {acct::kDepreciation, "Depreciación acumulada mobiliario", 'A'},
        {"2", "PASIVO", 'M'}, {"21", "PASIVO CIRCULANTE", 'M'}, {"2101", "CUENTAS POR PAGAR", 'M'},
        {acct::kPayable, "Proveedores nacionales", 'A'}, {"2102", "IMPUESTOS POR PAGAR", 'M'},
        {acct::kVatDebit, "IVA débito fiscal", 'A'}, {"2103", "RETENCIONES POR ENTERAR", 'M'},
        {acct::kWithholdingsDue, "Retenciones de IVA e ISLR por enterar", 'A'},
        {"2104", "NÓMINA POR PAGAR", 'M'}, {acct::kWagesDue, "Sueldos por pagar", 'A'},
        {"2105", "APORTES POR PAGAR", 'M'}, {acct::kContributions, "Aportes patronales por pagar", 'A'},
        {"3", "PATRIMONIO", 'M'}, {"31", "CAPITAL", 'M'}, {"3101", "CAPITAL SOCIAL", 'M'},
        {acct::kCapital, "Capital suscrito y pagado", 'A'}, {"32", "RESULTADOS", 'M'},
        {"3201", "RESULTADO DEL EJERCICIO", 'M'}, {acct::kResult, "Utilidad o pérdida del ejercicio", 'A'},
        {"3202", "RESULTADOS ACUMULADOS", 'M'}, {acct::kRetained, "Utilidades no distribuidas", 'A'},
        {"4", "INGRESOS", 'M'}, {"41", "INGRESOS POR VENTAS", 'M'}, {"4101", "VENTAS", 'M'},
        {acct::kSales, "Ventas de mercancía", 'A'}, {"4102", "DEVOLUCIONES", 'M'},
        {acct::kReturns, "Devoluciones y descuentos en ventas", 'A'}, {"4103", "OTROS INGRESOS", 'M'},
        {acct::kOtherIncome, "Intereses de mora cobrados", 'A'},
        {"5", "COSTOS Y GASTOS", 'M'}, {"51", "COSTO DE VENTAS", 'M'}, {"5101", "COSTO DE VENTAS", 'M'},
        {acct::kCostOfSales, "Costo de la mercancía vendida", 'A'}, {"52", "GASTOS DE OPERACIÓN", 'M'},
        {"5201", "SUELDOS Y SALARIOS", 'M'}, {acct::kWages, "Sueldos, salarios y beneficios", 'A'},
        {"5202", "ALQUILERES", 'M'}, {acct::kRent, "Alquiler de local", 'A'}, {"5203", "SERVICIOS", 'M'},
        {acct::kServices, "Servicios, fletes y depreciación", 'A'}, {"5204", "GASTOS BANCARIOS", 'M'},
        {acct::kBankCharges, "Comisiones e impuesto al débito bancario", 'A'},
        {"5205", "COMISIONES", 'M'}, {acct::kCommissions, "Comisiones a vendedores", 'A'}};
    {
        Writer w(def("QZCTA"), sum_, o_.progress);
        for (const auto& a : chart)
            w.add().c("CTA_CODIGO", a.code).c("CTA_DESCRI", oem(a.name)).c("CTA_NIVEL", std::string(1, a.level));
        Writer f(def("FIJASIS"), sum_, o_.progress);
        // A single record naming the result account.
        f.add().c("FIJ_RESULT", acct::kResult);
    }
    // Payroll of each month goes to the books too.
    for (int y = y1_; y <= y2_; ++y)
        for (int m = 1; m <= 12; ++m) {
            DayNumber last = ymd(y, m, xb::date::daysInMonth(y, m));
            if (last > end_) last = end_;
            // Stops at the first month starting after the last generated day. December of the
            // second year posts on the last generated day.
            if (ymd(y, m, 1) > end_) break;
            // Wages rise 2 % a month, counted from the first month, so the first gives 42000 *
            // 1.02 = 42840. The entry balances: 9 % to contributions and 91 % paid from kBank1.
            double wages = round2(42000.0 * (1 + 0.02 * (m + 12 * (y - y1_))));
            ledger_.post(last, "Nomina", acct::kWages, wages);
            ledger_.post(last, "Nomina", acct::kContributions, -round2(wages * 0.09));
            ledger_.post(last, "Nomina", acct::kBank1, -round2(wages * 0.91));
        }
    // Opening balance of the first year (closing of the year before): the
    // bank accounts and the furniture against capital and retained earnings.
    std::map<std::string, double> balance;
    double banks = 0;
    for (std::size_t b = 0; b < banks_.size(); ++b)
        banks += balance[acct::bank(static_cast<int>(b))] = 250000.0 * scale_ * static_cast<double>(b + 1);
    balance[acct::kFurniture] = 180000;
    balance[acct::kDepreciation] = -36000;
    balance[acct::kRetained] = -44000;
    balance[acct::kCapital] = -(banks + 180000 - 36000 - 44000);
    // One closing table for the year, skipping balances no larger than 0.004 either way.
    auto writeClosing = [&](int year, const std::map<std::string, double>& bal) {
        Writer w(core::closingBalances(year), sum_, o_.progress);
        for (const auto& [acc, amt] : bal)
            if (std::fabs(amt) > 0.004) w.add().c("CIE_CUENTA", acc).n("CIE_SALDO", round2(amt));
    };
    writeClosing(y1_ - 1, balance);

    for (int y = y1_; y <= y2_; ++y) {
        Writer ma(core::accountingMovements(y, 1), sum_, o_.progress);
        Writer cd(core::voucherHeaders(y), sum_, o_.progress);
        Writer md(core::voucherLines(y), sum_, o_.progress);
        // Voucher numbers restart at 1 each year. There is one voucher per entry name and month,
        // taken in the sorted order of the names.
        int voucher = 0;
        for (int m = 1; m <= 12; ++m) {
            auto it = ledger_.entries.find({y, m});
            if (it == ledger_.entries.end()) continue;
            DayNumber last = ymd(y, m, xb::date::daysInMonth(y, m));
            if (last > end_) last = end_;
            for (const auto& [entry, lines] : it->second) {
                std::string num = zero(++voucher, 6);
                double debit = 0, credit = 0;
                std::string descr = entry + " " + xb::date::dtoc(last).substr(3);
                for (const auto& [acc, amt0] : lines) {
                    // Each account's amount is rounded to cents first, and amounts that round to
                    // zero are not written.
                    double amt = round2(amt0);
                    if (std::fabs(amt) < 0.005) continue;
                    ma.add().c("MOV_CUENTA", acc).d("MOV_FECHA", last).n("MOV_MONTO", amt).c("MOV_DOCUME", num)
                        .c("MOV_DESCRI", oem(descr));
                    md.add().c("MOV_CUENTA", acc).d("MOV_FECHA", last).n("MOV_MONTO", amt).c("MOV_TIPO", "DI")
                        .c("MOV_DOCUME", num).c("MOV_COMPRO", num).c("MOV_ORIGEN", "CON").c("MOV_USUARI", "01")
                        .c("MOV_DESCRI", oem(descr)).c("MOV_ACTUAL", "S").n("MOV_NUMREG", voucher).l("MOV_ALTERA", false);
                    (amt > 0 ? debit : credit) += amt;
                    // Classes 1 to 3 carry their balance forward. Income and expense go straight
                    // into retained earnings, so the closing tables hold only balance sheet
                    // accounts.
                    if (acc[0] <= '3') balance[acc] += amt;
                    else balance[acct::kRetained] += amt;  // the year's result, closed at year end
                }
                // Rounding of the month's amounts: any cent left goes to bank charges.
                double diff = round2(debit + credit);
                if (std::fabs(diff) >= 0.005) {
                    ma.add().c("MOV_CUENTA", acct::kBankCharges).d("MOV_FECHA", last).n("MOV_MONTO", -diff)
                        .c("MOV_DOCUME", num).c("MOV_DESCRI", oem("Ajuste por redondeo"));
                    md.add().c("MOV_CUENTA", acct::kBankCharges).d("MOV_FECHA", last).n("MOV_MONTO", -diff)
                        .c("MOV_TIPO", "DI").c("MOV_DOCUME", num).c("MOV_COMPRO", num).c("MOV_ORIGEN", "CON")
                        .c("MOV_USUARI", "01").c("MOV_DESCRI", oem("Ajuste por redondeo")).c("MOV_ACTUAL", "S")
                        .n("MOV_NUMREG", voucher).l("MOV_ALTERA", false);
                    balance[acct::kRetained] += -diff;
                    (diff > 0 ? credit : debit) -= diff;
                }
                cd.add().c("COM_NUMERO", num).d("COM_FECHA", last).n("COM_DEBE", round2(debit))
                    .n("COM_HABER", round2(-credit)).c("COM_USUARI", "01").c("COM_TIPO", "DI")
                    .c("COM_ACTUAL", "S").l("COM_OK", true).c("COM_DESCRI", oem(descr));
            }
        }
        // Every year but the last gets a closing table; balances keep running into the next year.
        if (y < y2_) writeClosing(y, balance);
    }
}

// ---------------------------------------------------------------------------
// Embroidery workshop: quotation -> programme -> production order -> machine
// and finishing work -> delivery note -> invoice

namespace workshop_data {
// Each line is priced per piece by piecePrice() from its stitch count: 10000 stitches give 2 +
// 4.50 = 6.50 a piece.
const char* const kService = "BORD001";  // embroidery, priced per piece
const std::vector<std::string> kEmbroiderers = {"Yelitza Rondón", "Maikel Peña", "Dayana Briceño",
                                                "Jhonny Márquez"};
const std::vector<std::string> kFinishers = {"Nelly Zambrano", "Ramón Cárdenas", "Ángela Ruíz"};
const std::vector<std::string> kDesigns = {"Logo corporativo", "Escudo colegio", "Nombre y cargo",
                                           "Bandera tricolor", "Logo evento aniversario"};
const std::vector<std::string> kColours = {"Azul marino", "Blanco", "Rojo", "Negro", "Verde oliva"};
const std::vector<std::string> kSizes = {"8x8 cm", "10x5 cm", "Pecho izq."};
const std::vector<std::string> kPieces = {"Chemise", "Gorra", "Franela"};
const std::vector<std::string> kFabrics = {"Piqué", "Algodón", "Drill"};
// Price of a piece: a base and a rate per thousand stitches.
double piecePrice(double stitches) { return std::round((2.0 + stitches / 1000.0 * 0.45) * 100) / 100; }
}  // namespace workshop_data

// The service goes into the inventory table with zero list prices; its lines take their price from
// piecePrice() instead.
void Generator::workshopService(Writer& inv) {
    inv.add().c("INV_CODIGO", workshop_data::kService).c("INV_DESCRI", oem("Bordado por pieza"))
        .c("INV_GRUPO", "SBOR").c("INV_CODMAR", "TALL").n("INV_PVPUA", 0).n("INV_PVPUB", 0)
        .c("INV_UNDMED", "PIEZA");
}

// The jobs: a history over the two years, every one delivered and invoiced,
// and in the working month jobs at every stage of the chain.
void Generator::workshopJobs() {
    using namespace workshop_data;
    // Every date follows from the quotation date and the gap. With gap 3, a job quoted on day Q is
    // programmed on Q+3, ordered on Q+6, finished on Q+16, delivered on Q+17 and invoiced on Q+18;
    // with gap 1 the invoice comes on Q+8.
    auto plan = [&](DayNumber quoted, int stage, int gap) {
        WorkshopJob j;
        // The pointer stays valid because customers_ does not change after parties().
        j.customer = &customers_[static_cast<std::size_t>(r_.below(static_cast<int>(customers_.size())))];
        j.stage = stage;
        j.quoted = quoted;
        j.programmed = quoted + gap;
        j.ordered = quoted + 2 * gap;
        j.finished = j.ordered + 3 * gap + 1;
        j.delivered = j.finished + 1;
        j.invoiced = j.delivered + 1;
        const int items = r_.between(1, 3);
        for (int it = 1; it <= items; ++it) {
            WorkshopItem w;
            w.item = zero(it, 3);
            // Quantities of 20 to 200 in tens, and designs of 4000 to 30000 stitches.
            w.qty = r_.between(2, 20) * 10;
            w.stitches = r_.between(4, 30) * 1000;
            w.design = r_.pick(kDesigns);
            w.size = r_.pick(kSizes);
            w.piece = r_.pick(kPieces);
            w.fabric = r_.pick(kFabrics);
            w.colour = r_.pick(kColours);
            w.machine = "M" + zero(r_.between(1, 4), 2);
            w.embroiderer = r_.pick(kEmbroiderers);
            j.pieces += w.qty;
            j.items.push_back(w);
        }
        jobs_.push_back(j);
    };
    // History jobs are spread evenly from the first day to 30 days before December of the second
    // year, and all of them are invoiced. At scale 1 there are 24.
    const int history = 24 * scale_;
    const DayNumber monthStart = xb::date::fromYmd(y2_, 12, 1);
    // The working month's jobs are quoted on its first three days. With gap 1 they are invoiced by
    // the 11th at the latest, before the working date on the 15th.
    const DayNumber span = monthStart - 30 - start_;
    for (int j = 0; j < history; ++j)
        plan(start_ + static_cast<DayNumber>((static_cast<long long>(span) * j) / history), 6, 3);
    // The working month: quotations of its first days; steps of one day
    // bring each stage's documents before the working date.
    for (int k = 0; k < scale_; ++k)
        for (int stage = 0; stage <= 6; ++stage) plan(monthStart + (stage + k) % 3, stage, 1);
}

void Generator::workshopDocuments(Writer& fac, Writer& mov, Writer& nte, Writer& cot, Writer& moc,
                                  std::string& nFac, std::string& nCtl, std::string& nNte,
                                  const Settle& settle) {
    using namespace workshop_data;
    // Plans the jobs first. workshop() later reads the same jobs_, so this must run before it.
    workshopJobs();
    // The service is kept in stock so that its lines never take it below zero.
    mov.add().c("MOV_MODULO", "6").c("MOV_CODIGO", kService).c("MOV_DOCUME", "INICIAL").d("MOV_FECHA", start_)
        .n("MOV_CANUND", 1000000.0 * scale_).l("MOV_ES", true).c("MOV_ALMACE", "01").c("MOV_UNIDAD", "PIEZA")
        .c("MOV_GRUPO", "SBOR").c("MOV_ORIGEN", "INV").c("MOV_OPERAC", "ENTRADA INICIAL")
        .c("MOV_TIPO", "ENT").c("MOV_USUARI", user());
    // Writes one service line and returns its amount: 120 pieces at 6.50 give 780. An item gets
    // the same price on its quotation, note and invoice.
    auto line = [&](Writer& w, const char* module, const Party& c, const std::string& doc, DayNumber d,
                    const WorkshopItem& it, const char* origin, double invoiced, const std::string& asotip,
                    const std::string& asodoc) {
        const double unit = piecePrice(it.stitches), total = round2(it.qty * unit);
        w.add().c("MOV_MODULO", module).c("MOV_CODCLI", c.code).c("MOV_DOCUME", doc).c("MOV_CODIGO", kService)
            .d("MOV_FECHA", d).n("MOV_CANUND", it.qty).l("MOV_ES", false).n("MOV_FACTUR", invoiced)
            .n("MOV_PVP", unit).n("MOV_TOTAL", total).n("MOV_MTOMER", total).c("MOV_TIPPVP", "A")
            .c("MOV_CODVEN", c.seller).c("MOV_GRUPO", "SBOR").c("MOV_MULTMA", "TALL").c("MOV_ALMACE", "01")
            .c("MOV_UNIDAD", "PIEZA").c("MOV_ORIGEN", origin).c("MOV_TIPO", "SAL").c("MOV_ASOTIP", asotip)
            .c("MOV_ASODOC", asodoc).c("MOV_USUARI", user());
        return total;
    };
    // The workshop's quotations are a series of their own, so that their
    // numbers never meet the invoice numbers that the shop's delivery notes
    // carry in FAC_ASODOC.
    std::string nJob;
    for (WorkshopJob& j : jobs_) {
        const Party& c = *j.customer;
        // Workshop quotation numbers are T followed by seven digits, starting at 1 for the first
        // job.
        j.quote = "T" + next(nJob, 7);
        double bruto = 0;
        // The quotation lines record nothing as invoiced, and their gross becomes the job's price.
        for (const auto& it : j.items) bruto += line(moc, "1", c, j.quote, j.quoted, it, "COT", 0, "", "");
        bruto = round2(bruto);
        j.price = bruto;
        const WorkshopItem& first = j.items.front();
        std::string work = "Bordado " + first.design + " en " + first.piece;
        // Describes the job by its first item: two items add "y otro diseño", three add "y 2
        // diseños más".
        if (j.items.size() == 2) work += " y otro diseño";
        if (j.items.size() > 2) work += " y " + std::to_string(j.items.size() - 1) + " diseños más";
        cot.add().c("FAC_TIPO", "CT").c("FAC_NUMERO", j.quote).c("FAC_CODCLI", c.code)
            .c("FAC_NOMCLI", oem(c.name)).c("FAC_CODVEN", c.seller).d("FAC_FECHA", j.quoted).c("FAC_ESTADO", "C")
            .n("FAC_BRUTO", bruto).n("FAC_NETO", round2(bruto * 1.16)).n("FAC_TOTBOT", j.pieces)
            .c("FAC_OBSER", oem(work)).c("FAC_USUARI", user());
        // Jobs short of delivery stop here; stages 5 and 6 get a delivery note.
        if (j.stage < 5) continue;
        // Delivered: the note carries the quotation's number.
        const std::string note = next(nNte);
        // The note's lines count as invoiced, and the note as closed, only when the job reached
        // stage 6; otherwise the note stays pending.
        const bool billed = j.stage >= 6;
        for (const auto& it : j.items)
            line(mov, "7", c, note, j.delivered, it, "N/E", billed ? it.qty : 0, "", "");
        nte.add().c("FAC_TIPO", "NE").c("FAC_NUMERO", note).c("FAC_CODCLI", c.code).c("FAC_CODVEN", c.seller)
            .d("FAC_FECHA", j.delivered).c("FAC_ESTADO", billed ? "C" : "P").n("FAC_BRUTO", bruto)
            .n("FAC_NETO", bruto).c("FAC_ASODOC", j.quote).c("FAC_OBSER", oem(work)).c("FAC_USUARI", user());
        if (!billed) continue;
        // Invoiced: the invoice carries the quotation's number and takes the
        // goods from the note.
        const std::string num = next(nFac);
        const DayNumber d = j.invoiced;
        // The invoice lines point at the note. No cost is posted for workshop sales, matching
        // FAC_COSTO 0.
        for (const auto& it : j.items) line(mov, "3", c, num, d, it, "FAC", 0, "NE", note);
        const double impto = round2(bruto * 0.16), neto = round2(bruto + impto);
        // Due in 30 days and paid 10 to 40 days after the invoice; it is collected only when that
        // falls by the working date.
        const DayNumber due = d + 30, pay = d + r_.between(10, 40);
        double paid = 0, retiva = 0;
        std::string recnum, docfis, estado = "P";
        DayNumber paidOn = xb::kEmptyDate;
        if (pay <= working_) {
            settle(c, "FC", num, d, pay, neto, bruto, impto, c.seller, paid, retiva, recnum, docfis);
            estado = "C";
            paidOn = pay;
        }
        fac.add().c("FAC_TIPO", "FC").c("FAC_NUMERO", num).c("FAC_CODCLI", c.code).c("FAC_CODVEN", c.seller)
            .d("FAC_FECHA", d).d("FAC_FECHAV", due).n("FAC_DIAS", 30).d("FAC_FECHAP", paidOn)
            .c("FAC_ESTADO", estado).n("FAC_BRUTO", bruto).n("FAC_EXONER", 0).n("FAC_DESCUE", 0)
            .n("FAC_IMPTO", impto).n("FAC_IVA", 16).n("FAC_NETO", neto).n("FAC_PAGADO", paid)
            .n("FAC_RETIVA", retiva).n("FAC_CAMBIO", rate(d)).n("FAC_COSTO", 0)
            .c("FAC_CONTRI", c.legal ? "S" : "N").c("FAC_NUMCON", "00-" + next(nCtl).substr(3))
            .c("FAC_DOCFIS", docfis).c("FAC_DOCNIT", j.quote).c("FAC_ASODOC", note).c("FAC_RECNUM", recnum)
            .c("FAC_OBSER", oem(work)).c("FAC_MODULO", "V").c("FAC_USUARI", user());
        ledger_.post(d, "Ventas", acct::kReceivable, neto);
        ledger_.post(d, "Ventas", acct::kSales, -bruto);
        ledger_.post(d, "Ventas", acct::kVatDebit, -impto);
    }
}

void Generator::workshop() {
    using namespace workshop_data;
    Writer prog(def("PROGRAMA"), sum_, o_.progress);
    Writer promov(def("PROMOV"), sum_, o_.progress);
    Writer prod(def("PRODUCC"), sum_, o_.progress);
    Writer pccmov(def("PCCMOV"), sum_, o_.progress);
    Writer maq(def("PROMAQ"), sum_, o_.progress);
    Writer lim(def("PROLIM"), sum_, o_.progress);
    std::string nProg, nPcc;
    // Runs over the jobs planned in workshopDocuments(), which also set their quote numbers.
    for (WorkshopJob& j : jobs_) {
        if (j.stage < 1) continue;  // the quotation waits for its programme
        const Party& c = *j.customer;
        // Programme and order numbers are series of their own, starting at 1 and taken in job
        // order.
        j.programme = next(nProg);
        const bool ordered = j.stage >= 2;
        if (ordered) j.order = next(nPcc);
        for (const auto& it : j.items) {
            promov.add().c("MOV_DOCUME", j.programme).c("MOV_NUMCOT", j.quote).c("MOV_ITEM", it.item)
                .n("MOV_CANTID", it.qty).c("MOV_COLOR", oem(it.colour))
                .n("MOV_CABEZA", r_.pick(std::vector<double>{6, 12, 15})).c("MOV_TAMLOG", it.size)
                .c("MOV_NOMLOG", oem(it.design)).c("MOV_TIPPIZ", oem(it.piece)).c("MOV_TIPTEL", oem(it.fabric))
                .n("MOV_PTADIC", it.stitches).c("MOV_MAQUIN", it.machine).c("MOV_UBICAC", oem("Taller Catia"))
                .d("MOV_FCHMUE", j.quoted).c("MOV_HORA", "09:00:00").d("MOV_FECHA", j.programmed)
                .c("MOV_CODCLI", c.code).d("MOV_FCHCOT", j.quoted);
            if (!ordered) continue;
            // Pieces done: none before the work starts, half while in process.
            const double done = j.stage == 2 ? 0 : j.stage == 3 ? std::floor(it.qty * 0.5) : it.qty;
            pccmov.add().c("MOV_DOCUME", j.order).c("MOV_NUMPRO", j.programme).c("MOV_NUMCTZ", j.quote)
                .c("MOV_MAQUIN", it.machine).c("MOV_BORDAD", oem(it.embroiderer)).n("MOV_CANPCC", done)
                .n("MOV_CANUND", it.qty).n("MOV_PTAMAQ", it.stitches).d("MOV_FHINIB", j.ordered)
                .d("MOV_FHFINB", j.finished);
            // Work in lots over the days of the order, morning and afternoon
            // shifts; each lot is finished the day after its machine work.
            const int days = std::max(1, static_cast<int>(j.finished - j.ordered) - 1);
            // Split into lots of at most 50: 120 pieces give 50, 50 and 20. Each lot has a machine
            // row and, a day later, a finishing row.
            for (double left = done; left > 0;) {
                const double part = std::min(left, 50.0);
                DayNumber wd = j.ordered + r_.below(days);
                // A machine day is moved back so that its finishing day, the next one, does not
                // fall after the working date.
                if (wd + 1 > working_) wd = working_ - 1;
                const bool morning = r_.chance(0.5);
                maq.add().c("MAQ_DOCUME", j.order).c("MAQ_ITEM", it.item).c("MAQ_CODCLI", c.code)
                    .d("MAQ_FECHA", wd).c("MAQ_TURNO", morning ? "M" : "T")
                    .c("MAQ_HORINI", morning ? "07:00" : "13:00").c("MAQ_HORFIN", morning ? "12:00" : "18:00")
                    .c("MAQ_BORDAD", oem(it.embroiderer)).n("MAQ_CANUND", part);
                lim.add().c("LIM_DOCUME", j.order).c("LIM_ITEM", it.item).c("LIM_CODCLI", c.code)
                    .d("LIM_FECHA", wd + 1).c("LIM_TURNO", morning ? "M" : "T")
                    .c("LIM_HORINI", hhmm(morning ? 420 : 780)).c("LIM_HORFIN", hhmm(morning ? 720 : 1080))
                    .c("LIM_LIMPIA", oem(r_.pick(kFinishers))).c("LIM_BORDAD", oem(it.embroiderer))
                    .n("LIM_CANUND", part);
                left -= part;
            }
        }
        prog.add().c("PRO_DOCUME", j.programme).c("PRO_NUMCOT", j.quote).c("PRO_CODCLI", c.code)
            .c("PRO_NOMBRE", oem(c.name)).d("PRO_FECHA", j.programmed).d("PRO_FCHCOT", j.quoted)
            .d("PRO_FCHMUE", j.quoted).d("PRO_FCHAPR", j.programmed).c("PRO_APROBA", oem("Aprobado"))
            .c("PRO_PRIORI", r_.chance(0.2) ? "URGENTE" : "NORMAL").c("PRO_MUTLOG", oem(j.items.front().design))
            .n("PRO_TOTALN", j.pieces);
        if (ordered)
            prod.add().c("PCC_DOCUME", j.order).c("PCC_NUMPRO", j.programme).c("PCC_NUMCOT", j.quote)
                .c("PCC_CODCLI", c.code).c("PCC_NOMCLI", oem(c.name)).d("PCC_FECHA", j.ordered)
                .d("PCC_FCHCOT", j.quoted).d("PCC_FCHPRO", j.programmed)
                .c("PCC_OBSER", oem("Entregar en sede del cliente")).n("PCC_TOTAL", j.pieces);
    }
}

// ---------------------------------------------------------------------------
// Payroll of one firm (its own folder, NTX indexes)

void Generator::payroll() {
    struct Concept {
        const char* code;
        const char* name;
        double share;  // of the salary; negative for deductions
    };
    // Shares are of the salary. A301 is the full salary, D codes are deductions, and H001 is the
    // employer's charge.
    const std::vector<Concept> concepts = {
        {"A301", "Sueldo básico", 1.0},          {"A007", "Horas extras diurnas", 0.08},
        {"A012", "Bono nocturno", 0.04},         {"A216", "Días feriados", 0.03},
        {"A505", "Comisiones sobre ventas", 0.10}, {"A199", "Bonificación especial", 0.05},
        {"D026", "Seguro social obligatorio", -0.04}, {"D020", "Régimen prestacional de empleo", -0.005},
        {"D608", "Fondo de ahorro habitacional", -0.01}, {"H001", "Aporte patronal SSO", 0.09}};
    Writer trab(def("QZTRABJ"), sum_, o_.progress);
    Writer conc(def("QZCONCT"), sum_, o_.progress);
    Writer depc(def("QZDEPCTA"), sum_, o_.progress);
    Writer his(def("QZHISTO"), sum_, o_.progress);
    for (const auto& c : concepts) conc.add().c("CON_CODIGO", c.code).c("CON_DESCRI", oem(c.name));
    // The employer's charge is an expense whose counterpart the payroll
    // records beside it: its provision H002, the same amount negative, on
    // the contributions payable (as a firm that computes its own levies
    // configures it), so that the journal entry balances.
    conc.add().c("CON_CODIGO", "H002").c("CON_DESCRI", oem("Provisión aporte patronal SSO"));
    const std::vector<std::string> depts = {"001", "002", "003"};
    for (const auto& dpt : depts) {
        for (const auto& c : concepts) {
            // D concepts post to contributions payable, A505 to commissions, and every other
            // concept, H001 included, to wages.
            std::string account = c.code[0] == 'D' ? acct::kContributions
                                  : std::string(c.code) == "A505" ? acct::kCommissions : acct::kWages;
            depc.add().c("DEP_CODDEP", dpt).c("DEP_CODCON", c.code).c("DEP_CODCTA", account);
        }
        if (dpt != "002")  // department 002's is among the posting's own accounts
            depc.add().c("DEP_CODDEP", dpt).c("DEP_CODCON", "H002").c("DEP_CODCTA", acct::kContributions);
    }
    payrollPostingAccounts(conc, depc, depts);
    // Twelve workers plus two per scale, counting scale only up to 100.
    int workers = 12 + 2 * std::min(scale_, 100);
    std::vector<std::pair<std::string, double>> staff;
    for (int i = 0; i < workers; ++i) {
        std::string code = zero(i + 1, 6);
        // Salaries from 3000 to 6600 in steps of 400.
        double salary = round2(3000 + 400 * r_.below(10));
        staff.emplace_back(code, salary);
        trab.add().c("TRA_CODIGO", code).c("TRA_NOMBRE", oem(r_.pick(kFirstNames) + " " + r_.pick(kLastNames)))
            .c("TRA_CEDULA", "V-" + zero(r_.between(8000000, 30000000), 8)).c("COD_DPTO", depts[static_cast<std::size_t>(i % 3)]);
    }
    for (int y = y1_; y <= y2_; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int half = 0; half < 2; ++half) {
                DayNumber from = ymd(y, m, half == 0 ? 1 : 16);
                DayNumber to = half == 0 ? ymd(y, m, 15) : ymd(y, m, xb::date::daysInMonth(y, m));
                // A half month ending after the last generated day is skipped, so the last
                // December has only its first half.
                if (to > end_) continue;
                for (const auto& [code, salary] : staff)
                    for (const auto& c : concepts) {
                        // Concepts with a share strictly between 0 and 1, the extras and H001
                        // alike, are left out 40 % of the time. A301 and the deductions always
                        // appear.
                        if (c.share < 1 && c.share > 0 && r_.chance(0.4)) continue;
                        // Deductions are stored negative: net pay is assignments plus deductions.
                        const double amount = round2(c.share * salary / 2);
                        his.add().c("HIS_CODTRA", code).c("HIS_CODCON", c.code)
                            .n("HIS_MONTO", amount).d("HIS_DESDE", from)
                            .d("HIS_HASTA", to).c("HIS_TIPONM", "Q").c("HIS_OTRANM", "");
                        if (c.code[0] == 'H')  // the charge's provision, drawing nothing
                            his.add().c("HIS_CODTRA", code).c("HIS_CODCON", "H002")
                                .n("HIS_MONTO", -amount).d("HIS_DESDE", from)
                                .d("HIS_HASTA", to).c("HIS_TIPONM", "Q").c("HIS_OTRANM", "");
                    }
                // Seniority rows come only in second halves; seniorityProvision() picks the months
                // itself.
                if (half == 1) seniorityProvision(his, staff, from, to, m);
            }
    // A special payroll (vacation bonus) in August of each year.
    for (int y = y1_; y <= y2_; ++y) {
        // A bonus of half the salary, one day long, on August 31 of each generated year that
        // reaches it.
        DayNumber d = ymd(y, 8, 31);
        if (d > end_) continue;
        for (const auto& [code, salary] : staff)
            his.add().c("HIS_CODTRA", code).c("HIS_CODCON", "A220").n("HIS_MONTO", round2(salary * 0.5))
                .d("HIS_DESDE", d).d("HIS_HASTA", d).c("HIS_TIPONM", "O").c("HIS_OTRANM", "CS VACACIONES");
    }
}

// What the payroll journal entry reads besides the concepts paid: the
// seniority concept H400 and the ledger accounts of department "002" for the
// rows it computes (training levy H001 and its provision H002, seniority
// provision H409, net payroll payable N999).
void Generator::payrollPostingAccounts(Writer& conc, Writer& depc, const std::vector<std::string>& depts) {
    // H400 posts to wages in every department. Department 002 alone also gets H002 here, which
    // payroll() left out for it, as well as H409 and N999.
    conc.add().c("CON_CODIGO", "H400").c("CON_DESCRI", oem("Prestaciones de antigüedad"));
    for (const auto& dpt : depts) depc.add().c("DEP_CODDEP", dpt).c("DEP_CODCON", "H400").c("DEP_CODCTA", acct::kWages);
    depc.add().c("DEP_CODDEP", "002").c("DEP_CODCON", "H002").c("DEP_CODCTA", acct::kContributions);
    depc.add().c("DEP_CODDEP", "002").c("DEP_CODCON", "H409").c("DEP_CODCTA", acct::kContributions);
    depc.add().c("DEP_CODDEP", "002").c("DEP_CODCON", "N999").c("DEP_CODCTA", acct::kWagesDue);
}

// The seniority provision, paid in the second half of every third month
// (five days of salary per worker).
void Generator::seniorityProvision(Writer& his, const std::vector<std::pair<std::string, double>>& staff,
                                   DayNumber from, DayNumber to, int month) {
    // Months 2, 5, 8 and 11. Five days of salary: 4200 / 30 * 5 = 700.
    if (month % 3 != 2) return;
    for (const auto& [code, salary] : staff)
        his.add().c("HIS_CODTRA", code).c("HIS_CODCON", "H400").n("HIS_MONTO", round2(salary / 30 * 5))
            .d("HIS_DESDE", from).d("HIS_HASTA", to).c("HIS_TIPONM", "Q").c("HIS_OTRANM", "");
}

// ---------------------------------------------------------------------------
// Purchase orders still pending in the weeks before the working date: the
// first line not received yet, the others partly (the goods of an order are
// received in full with its purchase otherwise). Drawn without the random
// stream, so that the rest of the company stays as it was.

void Generator::pendingPurchaseOrders(Writer& orc, Writer& moo, std::string& nOrc) {
    // Nothing is written without products or suppliers.
    if (products_.empty() || suppliers_.empty()) return;
    for (int i = 0; i < 3 * scale_; ++i) {
        const Party& s = suppliers_[static_cast<std::size_t>(i) % suppliers_.size()];
        const std::string onum = next(nOrc);
        // One to four weeks before the working date, cycling with i, never before the first day.
        DayNumber d = working_ - 7 * (1 + i % 4);
        if (d < start_) d = start_;
        double bruto = 0;
        for (int k = 0; k < 3; ++k) {
            // Products and quantities come from i and k alone: order 0 takes products 0, 13 and
            // 26, in quantities 20, 30 and 40.
            const Product& p = products_[static_cast<std::size_t>(i * 7 + k * 13) % products_.size()];
            const double q = 10.0 * (2 + (i + k) % 4);
            // The first line has nothing received; the others have half.
            const double received = k == 0 ? 0 : q / 2;
            const double total = round2(q * p.cost);
            bruto += total;
            moo.add().c("MOV_MODULO", "4").c("MOV_CODCLI", s.code).c("MOV_DOCUME", onum)
                .c("MOV_CODIGO", p.code).d("MOV_FECHA", d).n("MOV_CANUND", q).l("MOV_ES", true)
                .n("MOV_FACTUR", received).n("MOV_COSTO", total).n("MOV_PVP", p.cost)
                .n("MOV_TOTAL", total).n("MOV_MTOMER", total).c("MOV_TIPPVP", "A")
                .c("MOV_GRUPO", p.group).c("MOV_MULTMA", p.brand).c("MOV_ALMACE", warehouses_.front())
                .c("MOV_UNIDAD", p.unit).c("MOV_ORIGEN", "ORC").c("MOV_TIPO", "ENT")
                .c("MOV_USUARI", "01");
        }
        bruto = round2(bruto);
        const double impto = round2(bruto * 0.16);
        orc.add().c("FAC_TIPO", "OC").c("FAC_NUMERO", onum).c("FAC_CODCLI", s.code).d("FAC_FECHA", d)
            .c("FAC_ESTADO", "P").n("FAC_BRUTO", bruto).n("FAC_IMPTO", impto)
            .n("FAC_NETO", round2(bruto + impto)).c("FAC_USUARI", "01");
    }
}

// The additional tax of a product: 10 % on the spirits.
double Generator::spiritsSurtax(const std::string& descr) { return descr.rfind("Ron ", 0) == 0 ? 10 : 0; }

// ---------------------------------------------------------------------------
// Pending purchase quotation requests

void Generator::pendingRequests(Writer& slc, Writer& msc, std::string& nSlc) {
    const char* currencies[] = {"BOLIVARES", "DOLARES"};
    for (int i = 0; i < 6 * scale_; ++i) {
        const Party& s = suppliers_[static_cast<std::size_t>(r_.below(static_cast<int>(suppliers_.size())))];
        const std::string sn = next(nSlc);
        // Requests fall on odd months of the second year, January through November, on days 1 to
        // 27, cycling every six requests.
        const DayNumber d = ymd(y2_, 1 + (i * 2) % 12, 1 + r_.below(27));
        double bruto = 0;
        const int lines = 1 + r_.below(3);
        for (int k = 0; k < lines; ++k) {
            const Product& p = products_[static_cast<std::size_t>(r_.below(static_cast<int>(products_.size())))];
            const double q = 10.0 * r_.between(1, 6);
            const double done = k == 0 ? 0 : std::floor(q * r_.unit());  // partly answered
            const double total = round2(q * p.cost);
            bruto += total;
            msc.add().c("MOV_MODULO", "2").c("MOV_CODCLI", s.code).c("MOV_DOCUME", sn)
                .c("MOV_CODIGO", p.code).d("MOV_FECHA", d).n("MOV_CANUND", q).l("MOV_ES", false)
                .n("MOV_FACTUR", done).n("MOV_COSTO", total).n("MOV_PVP", p.cost).n("MOV_TOTAL", total)
                .c("MOV_TIPPVP", "A").c("MOV_GRUPO", p.group).c("MOV_MULTMA", p.brand)
                .c("MOV_UNIDAD", p.unit).c("MOV_ORIGEN", "SLC").c("MOV_USUARI", user());
        }
        slc.add().c("FAC_TIPO", "SC").c("FAC_NUMERO", sn).c("FAC_CODCLI", s.code).d("FAC_FECHA", d)
            .c("FAC_ESTADO", "P").n("FAC_BRUTO", round2(bruto)).n("FAC_NETO", round2(bruto * 1.16))
            .c("FAC_TIPMON", currencies[i % 2]).c("FAC_USUARI", user());
    }
}

// ---------------------------------------------------------------------------
// The clinic slice

namespace clinic {
// Doctors are sellers with two-digit codes (the clinic's sheets type them
// with the picture "99"); "05" signs its own lines, "12" and "20" are
// attributed through the document.
const std::vector<std::pair<std::string, std::string>> kDoctors = {
    {"05", "Dra. Mónica Rondón"}, {"12", "Dr. Héctor Briceño"}, {"20", "Dra. Lucía Cárdenas"}};
struct Service {
    const char* code;
    const char* descr;
    const char* unit;  // "ESTUDIO" or "HONORA"
    double price;
};
// Study prices are fixed. The fee's price is 0 here, and clinicDocuments() charges it at 40 % of
// the study.
const std::vector<Service> kServices = {
    {"RX009", "Radiografía de tórax", "ESTUDIO", 350},
    {"ECO010", "Ecografía abdominal", "ESTUDIO", 600},
    {"LAB020", "Perfil de laboratorio", "ESTUDIO", 280},
    {"HON001", "Honorarios médicos", "HONORA", 0},
};
}  // namespace clinic

// Doctors join the sellers table with their two-digit codes and no commission.
void Generator::clinicDoctors(Writer& ven) {
    for (const auto& [code, name] : clinic::kDoctors)
        ven.add().c("VEN_CODIGO", code).c("VEN_NOMBRE", oem(name))
            .c("VEN_CEDULA", "V-" + zero(r_.between(6000000, 25000000), 8)).n("VEN_PORCOB", 0);
}

// Level B lists each service at 1.3 times level A.
void Generator::clinicServices(Writer& inv) {
    for (const auto& s : clinic::kServices)
        inv.add().c("INV_CODIGO", s.code).c("INV_DESCRI", oem(s.descr)).c("INV_GRUPO", "SMED")
            .c("INV_CODMAR", "CLIN").n("INV_PVPUA", s.price).n("INV_PVPUB", round2(s.price * 1.3))
            .c("INV_UNDMED", s.unit);
}

void Generator::clinicDocuments(Writer& fac, Writer& mov, Writer& nte, std::string& nFac,
                                std::string& nNte) {
    using clinic::kServices;
    // The services are kept in stock so that their lines never take it
    // below zero.
    for (const auto& s : kServices)
        mov.add().c("MOV_MODULO", "6").c("MOV_CODIGO", s.code).c("MOV_DOCUME", "INICIAL")
            .d("MOV_FECHA", start_).n("MOV_CANUND", 100000).l("MOV_ES", true).c("MOV_ALMACE", "01")
            .c("MOV_UNIDAD", s.unit).c("MOV_GRUPO", "SMED").c("MOV_ORIGEN", "INV")
            .c("MOV_OPERAC", "ENTRADA INICIAL").c("MOV_TIPO", "ENT").c("MOV_USUARI", user());
    const Party& payer = customers_.front();  // the clinic bills its patients through one account
    // Every clinic line is one unit at the given amount. Only delivery note lines (module 7) count
    // as invoiced.
    auto line = [&](const char* module, const std::string& doc, DayNumber d, const clinic::Service& s,
                    double amount, const std::string& doctor, const char* level, const char* origin) {
        mov.add().c("MOV_MODULO", module).c("MOV_CODCLI", payer.code).c("MOV_DOCUME", doc)
            .c("MOV_CODIGO", s.code).d("MOV_FECHA", d).n("MOV_CANUND", 1).l("MOV_ES", false)
            .n("MOV_FACTUR", std::string(module) == "7" ? 1 : 0).n("MOV_PVP", amount)
            .n("MOV_TOTAL", amount).n("MOV_MTOMER", amount).c("MOV_TIPPVP", level)
            .c("MOV_CODVEN", doctor).c("MOV_GRUPO", "SMED").c("MOV_MULTMA", "CLIN")
            .c("MOV_ALMACE", "01").c("MOV_UNIDAD", s.unit).c("MOV_ORIGEN", origin)
            .c("MOV_TIPO", "SAL").c("MOV_USUARI", user());
        return amount;
    };
    // 3 per scale for each month of the second year. A visit dated after the working date is
    // skipped after its date is drawn, so that draw is still spent.
    const int perMonth = 3 * scale_;
    for (int m = 1; m <= 12; ++m)
        for (int i = 0; i < perMonth; ++i) {
            const DayNumber d = ymd(y2_, m, 1 + r_.below(27));
            if (d > working_) continue;
            const auto& [doctor, name] = clinic::kDoctors[static_cast<std::size_t>(r_.below(3))];
            // Patients are any customer but the first, which is the paying account.
            const Party& patient = customers_[1 + static_cast<std::size_t>(r_.below(static_cast<int>(customers_.size()) - 1))];
            const clinic::Service& study = kServices[static_cast<std::size_t>(r_.below(3))];
            const clinic::Service& fee = kServices[3];
            // The fee is 40 % of the study, except that the third visit of April, August and
            // December has a free fee.
            const double studyAmount = study.price, feeAmount = (i == 2 && m % 4 == 0) ? 0 : round2(study.price * 0.4);
            const bool night = r_.chance(0.25);
            const char* level = night ? "B" : "A";
            // An invoice: study then fee (some fee first), a few RX009 alone.
            {
                const std::string num = next(nFac);
                double bruto = 0;
                // The extra 30 % draw is made only for RX009 studies, because && stops on other
                // codes.
                if (study.code == std::string("RX009") && r_.chance(0.3)) {
                    bruto += line("3", num, d, study, studyAmount, doctor, level, "FAC");
                } else if (r_.chance(0.2)) {
                    bruto += line("3", num, d, fee, feeAmount, doctor, level, "FAC");
                    bruto += line("3", num, d, study, studyAmount, doctor, level, "FAC");
                } else {
                    bruto += line("3", num, d, study, studyAmount, doctor, level, "FAC");
                    bruto += line("3", num, d, fee, feeAmount, doctor, level, "FAC");
                }
                // FAC_SUBCLI names the patient except on every third visit. The whole amount is
                // exempt, so no tax is charged, and the invoice stays pending with no ledger
                // posting.
                fac.add().c("FAC_TIPO", "FC").c("FAC_NUMERO", num).c("FAC_CODCLI", payer.code)
                    .c("FAC_SUBCLI", i % 3 == 0 ? std::string() : patient.code).c("FAC_CODVEN", doctor)
                    .d("FAC_FECHA", d).d("FAC_FECHAV", d + 30).n("FAC_DIAS", 30).c("FAC_ESTADO", "P")
                    .n("FAC_BRUTO", round2(bruto)).n("FAC_EXONER", round2(bruto)).n("FAC_NETO", round2(bruto))
                    .n("FAC_CAMBIO", rate(d)).c("FAC_CONTRI", "N").c("FAC_MODULO", "V")
                    .c("FAC_USUARI", user());
            }
            // A delivery note of the same services, the fee signed by the
            // doctor on the line.
            {
                const std::string num = next(nNte);
                // The note always lists the study before the fee.
                double bruto = line("7", num, d, study, studyAmount, doctor, level, "N/E");
                bruto += line("7", num, d, fee, feeAmount, doctor, level, "N/E");
                // The second visit of May and of October gives an annulled note.
                nte.add().c("FAC_TIPO", "NE").c("FAC_NUMERO", num).c("FAC_CODCLI", payer.code)
                    .c("FAC_SUBCLI", patient.code).c("FAC_CODVEN", doctor).d("FAC_FECHA", d)
                    .c("FAC_ESTADO", i == 1 && m % 5 == 0 ? "A" : "C").n("FAC_BRUTO", round2(bruto))
                    .n("FAC_NETO", round2(bruto)).c("FAC_USUARI", user());
            }
        }
}

// What the tax books and registers read besides the documents: orders and
// quotations with their exempt part and VAT, a few supplier debit and
// credit notes, VAT-withholding vouchers numbered by their sequence,
// payment orders made on behalf of another party, and the liquor tax and VAT
// perceived on the invoices of liquor stores. Edits the tables the
// documents wrote, then rebuilds their indexes.
void Generator::taxBookData() {
    // Opens an existing table exclusively, lets fn change it, commits and stores the new record
    // count. The table is closed at the end of the inner block, before the indexes are rebuilt for
    // the records fn added or changed.
    auto edit = [&](const char* name, const std::function<void(dbf::Table&)>& fn) {
        const core::TableDef d = def(name);
        dbf::OpenOptions o;
        o.shared = false;
        o.driver = "DBFNTX";
        {
            auto t = dbf::Table::open(dbf::path::resolve(core::tablePath(d, "\\VURUZORE\\")), o);
            fn(*t);
            t->commit();
            sum_.rows[d.fileName()] = t->recCount();
        }
        core::buildIndexes(d, "\\VURUZORE\\");
    };
    auto num = [](dbf::Table& t, const char* f) { return t.get(f).num(); };
    auto put = [](dbf::Table& t, const char* f, double v) { t.put(f, xb::Value::number(v)); };

    // Orders and quotations: a quarter with an exempt part; VAT on the rest.
    for (const char* name : {"QZPEDV", "QZCOTZ"})
        edit(name, [&](dbf::Table& t) {
            int i = 0;
            // Counts records in file order, so records 0, 4, 8 and so on get a 25 % exempt part.
            // Bruto 100 then gives exempt 25, tax 12 and neto 112, replacing the neto written with
            // the documents.
            for (t.goTop(); !t.eof(); t.skip(), ++i) {
                const double bruto = num(t, "FAC_BRUTO");
                const double exoner = i % 4 == 0 ? round2(bruto * 0.25) : 0;
                const double impto = round2((bruto - exoner) * 0.16);
                put(t, "FAC_EXONER", exoner);
                put(t, "FAC_IMPTO", impto);
                put(t, "FAC_NETO", round2(bruto + impto));
            }
        });

    // Supplier notes on every sixth purchase invoice: a credit note for a
    // return of a tenth, a debit note for a finance charge, five days later.
    edit("QZCOM", [&](dbf::Table& t) {
        struct Note {
            std::string tipo, numero, codcli, asodoc;
            DayNumber fecha;
            double bruto;
        };
        std::vector<Note> notes;
        int i = 0, k = 0;
        // Notes are gathered first and appended after the scan, so the loop never meets the
        // records it adds. i counts purchase invoices only, and k alternates credit and debit.
        for (t.goTop(); !t.eof(); t.skip()) {
            if (t.get("FAC_TIPO").str() != "FC" || ++i % 6 != 0) continue;
            const DayNumber d = t.get("FAC_FECHA").day() + 5;
            if (d > working_) continue;
            const bool credit = (k++ % 2) == 0;
            // The number is 90000000 plus k after its increment, so the first note is "90000001";
            // its control number drops the first two digits, giving "00-000001".
            notes.push_back({credit ? "CR" : "DB", zero(90000000 + k, 8), t.get("FAC_CODCLI").str(),
                             t.get("FAC_NUMERO").str(), d,
                             round2(num(t, "FAC_BRUTO") * (credit ? 0.1 : 0.02))});
        }
        for (const auto& n : notes) {
            t.append();
            const double impto = round2(n.bruto * 0.16);
            t.put("FAC_TIPO", xb::Value::text(n.tipo));
            t.put("FAC_NUMERO", xb::Value::text(n.numero));
            t.put("FAC_CODCLI", xb::Value::text(n.codcli));
            t.put("FAC_FECHA", xb::Value::date(n.fecha));
            t.put("FAC_ESTADO", xb::Value::text("C"));
            put(t, "FAC_BRUTO", n.bruto);
            put(t, "FAC_IMPTO", impto);
            put(t, "FAC_IVA", 16);
            put(t, "FAC_NETO", round2(n.bruto + impto));
            t.put("FAC_CONTRI", xb::Value::text("S"));
            t.put("FAC_NUMCON", xb::Value::text("00-" + n.numero.substr(2)));
            t.put("FAC_ASODOC", xb::Value::text(n.asodoc));
            t.put("FAC_USUARI", xb::Value::text(user()));
        }
    });

    // Vouchers: the sequence without its year-month prefix (which, read as a
    // number of eight digits, would not fit).
    edit("QZRETIVP", [&](dbf::Table& t) {
        for (t.goTop(); !t.eof(); t.skip()) {
            const std::string v = xb::alltrim(t.get("RTI_NUMTRA").str());
            // A voucher written with the purchases is six digits of year and month plus eight of
            // sequence. Keeping the last eight turns "yyyymm00000012" into "00000012".
            if (v.size() > 8) t.put("RTI_NUMTRA", xb::Value::text(v.substr(v.size() - 8)));
        }
    });

    // Payment orders on behalf of the two parties of TERCEROS.
    edit("QZORD", [&](dbf::Table& t) {
        int i = 0;
        for (t.goTop(); !t.eof(); t.skip(), ++i)
            if (i % 4 == 0 || i % 7 == 0) t.put("ORD_TERCER", xb::Value::text(i % 4 == 0 ? "1" : "2"));
    });

    // Liquor tax (6 % of the gross) and its VAT on the liquor stores' invoices.
    std::set<std::string> liquor;
    for (const auto& c : customers_)
        if (c.name.find("Licor") != std::string::npos) liquor.insert(c.code);
    edit("QZFAC", [&](dbf::Table& t) {
        for (t.goTop(); !t.eof(); t.skip()) {
            if (t.get("FAC_TIPO").str() != "FC" || !liquor.count(t.get("FAC_CODCLI").str())) continue;
            // Bruto 1000 gives 60 of liquor tax and 9.60 of VAT on it.
            const double per = round2(num(t, "FAC_BRUTO") * 0.06);
            put(t, "FAC_IMPPER", per);
            put(t, "FAC_IVAPER", round2(per * 0.16));
        }
    });
}

// The quotation hand-over tables COTENC and COTDET: the last quotation of
// QZCOTZ with its customer's fields, as the business suite writes it before
// it asks for the quotation's PDF or workbook; its lines from QZMOVIC with the
// products' descriptions, units and a delivery remark (one over 255
// characters).

void Generator::quotationHandOver() {
    // Opens shared and read-only. This step runs after every Writer has closed its table.
    auto open = [](std::string_view name) {
        dbf::OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        o.driver = "DBFNTX";
        return dbf::Table::open(dbf::path::resolve(core::tablePath(def(name), "\\VURUZORE\\")), o);
    };
    // The last quotation with three lines or more (else the one with most).
    std::map<std::string, int> lines;
    {
        auto moc = open("QZMOVIC");
        // Counts lines per quotation number over the whole line table, shop and workshop
        // quotations alike.
        for (moc->goTop(); !moc->eof(); moc->skip()) ++lines[moc->get("MOV_DOCUME").str()];
    }
    auto cot = open("QZCOTZ");
    std::uint32_t chosen = 0;
    int most = -1;
    for (cot->goTop(); !cot->eof(); cot->skip()) {
        const int n = lines[cot->get("FAC_NUMERO").str()];
        // A quotation with three or more lines always takes the choice, so the last such one wins.
        // One with fewer lines is chosen only while no earlier one reached three and it has more
        // lines than any before it. lines[] adds a 0 entry for a number with no lines.
        if (n >= 3 || (n > most && most < 3)) chosen = cot->recno();
        most = std::max(most, n);
    }
    if (chosen == 0) return;  // no quotation: the tables are not written
    cot->goTo(chosen);
    const std::string numero = cot->get("FAC_NUMERO").str();
    const std::string codcli = cot->get("FAC_CODCLI").str();
    const DayNumber fecha = cot->get("FAC_FECHA").day();

    std::string nombre, dir1, dir2, rifText, tel1, tel2;
    {
        auto cli = open("QZCLI");
        // A linear scan for the customer; the fields stay empty when the code is not found.
        for (cli->goTop(); !cli->eof(); cli->skip())
            if (cli->get("CLI_CODIGO").str() == codcli) {
                nombre = cli->get("CLI_NOMBRE").str();
                dir1 = cli->get("CLI_DIR1").str();
                dir2 = cli->get("CLI_DIR2").str();
                rifText = cli->get("CLI_RIF").str();
                tel1 = cli->get("CLI_TEL1").str();
                tel2 = cli->get("CLI_TEL2").str();
                break;
            }
    }
    std::map<std::string, std::string> descr;  // product code -> description
    {
        auto inv = open("QZINV");
        for (inv->goTop(); !inv->eof(); inv->skip())
            descr[inv->get("INV_CODIGO").str()] = inv->get("INV_DESCRI").str();
    }

    Writer det(def("COTDET"), sum_, o_.progress);
    double bruto = 0;
    int line = 0;
    {
        auto moc = open("QZMOVIC");
        for (moc->goTop(); !moc->eof(); moc->skip()) {
            if (moc->get("MOV_DOCUME").str() != numero) continue;
            const std::string code = moc->get("MOV_CODIGO").str();
            // An unknown product code shows as its own code.
            const std::string d = descr.count(code) ? descr[code] : code;
            const double total = moc->get("MOV_TOTAL").num();
            std::string memo = ++line == 1
                ? oem("Entrega inmediata desde el almacén principal, sujeta a disponibilidad al momento de la "
                      "orden de compra. El material se despacha con su certificado de calidad, embalado en "
                      "cajas de cartón corrugado y con la guía de despacho; el flete hasta el sitio del "
                      "cliente corre por cuenta del comprador salvo acuerdo por escrito. Garantía de seis "
                      "meses contra defectos de fabricación.")
                : oem("Entrega en " + std::to_string(3 + line % 5) + " días hábiles");
            det.add().c("MOV_LOTES", code.substr(0, 15)).c("MOV_CODNOM", d).c("INV_DESCRI", d)
                .n("MOV_CANUND", moc->get("MOV_CANUND").num()).c("MOV_UNIDAD", moc->get("MOV_UNIDAD").str())
                .n("MOV_PVP", moc->get("MOV_PVP").num()).n("MOV_TOTAL", total).c("MEM_MEMO", memo);
            bruto += total;
        }
    }
    det.close();

    Writer enc(def("COTENC"), sum_, o_.progress);
    const double neto = cot->get("FAC_NETO").num();
    // The tax is the quotation's stored neto less its stored gross, both as taxBookData() left
    // them. FAC_BRUTO is summed from the lines instead.
    enc.add().c("FAC_NUMERO", numero).c("FAC_CODCLI", codcli).d("FAC_FECHA", fecha)
        .d("FAC_FECHAV", fecha + 15).c("FAC_CONPAG", oem("Crédito a 30 días"))
        .c("FAC_OBSER", oem("Precios en bolívares; cotización sujeta a la existencia en almacén"))
        .n("FAC_BRUTO", round2(bruto)).n("FAC_DESCUE", 0).n("FAC_IMPTO", round2(neto - cot->get("FAC_BRUTO").num()))
        .n("FAC_NETO", round2(neto)).c("CLI_NOMBRE", nombre).c("CLI_DIR1", dir1).c("CLI_DIR2", dir2)
        .c("CLI_RIF", rifText).c("CLI_TEL1", tel1).c("CLI_TEL2", tel2);
    enc.close();
}

// A few invoices carry a discount percentage (FAC_DESCUE), which the
// year-on-year comparisons and the rankings take off their gross amount:
// every 40th invoice that is not annulled, 5 % and 10 % in turn. The
// amounts stay as written, so the books and the ledger still agree; the
// field is in no index key, so the indexes stay as built.
void Generator::discounts() {
    const std::string host = dbf::path::resolve(core::tablePath(def("QZFAC"), "\\VURUZORE\\"));
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = "DBFNTX";  // the table alone: no key changes
    auto t = dbf::Table::open(host, o);
    dbf::Field tipo = t->field("FAC_TIPO"), estado = t->field("FAC_ESTADO"), descue = t->field("FAC_DESCUE"),
               bruto = t->field("FAC_BRUTO"), exoner = t->field("FAC_EXONER"), impto = t->field("FAC_IMPTO");
    int n = 0;
    bool due = false;
    for (t->goTop(); !t->eof(); t->skip()) {
        // Only valid invoices count; credit notes, returns, advances and annulled invoices are
        // skipped.
        if (tipo.raw() != "FC" || estado.raw() == "A") continue;
        if (++n % 40 != 0) continue;
        // The 40th invoice gets 5 % and the 80th gets 10 %, then 5 % and 10 % alternate.
        const double pct = n % 80 == 0 ? 10 : 5;
        // A taxed invoice keeps a positive base after its discount (the
        // sales books take such a document for wrongly entered data): the
        // next invoice takes the discount instead.
        if (impto.num() > 0 && bruto.num() - exoner.num() - bruto.num() * pct / 100 <= 0) {
            // With bruto 100, 95 exempt and some tax, 100 - 95 - 5 = 0, so n steps back and the
            // next valid invoice becomes the 40th.
            --n;
            continue;
        }
        descue.put(xb::Value::number(pct));
    }
    // One commit for all changes; no index is rebuilt.
    t->commit();
}

// The VAT withholding vouchers the suite prepares for user 01's run
// (RETENC01 with its NTX index in the temporary folder): the working month's
// withholdings on purchases, each with its purchase and supplier;
// IVA_NUMTRA is the voucher's sequence.
void Generator::vatVouchers() {
    auto open = [&](const char* name) {
        dbf::OpenOptions o;
        o.shared = true;
        o.driver = "DBFNTX";
        return dbf::Table::open(dbf::path::resolve(core::tablePath(def(name), "\\VURUZORE\\")), o);
    };
    // Only withholdings dated in the working month are gathered.
    const int y = yearOf(working_), m = monthOf(working_);
    // The month's vouchers, then their purchases and suppliers in one pass
    // over each table.
    struct Row {
        std::string tipo, code, num, numtra;
        DayNumber date = 0;
        double retiva = 0;
    };
    std::vector<Row> rows;
    {
        auto ret = open("QZRETIVP");
        for (ret->goTop(); !ret->eof(); ret->skip()) {
            const DayNumber d = ret->get("RTI_FECHA").day();
            if (yearOf(d) != y || monthOf(d) != m) continue;
            rows.push_back({ret->get("FAC_TIPO").str(), ret->get("FAC_CODCLI").str(),
                            ret->get("FAC_NUMERO").str(), ret->get("RTI_NUMTRA").str(), d,
                            ret->get("RTI_MONTO").num()});
        }
    }
    std::map<std::string, std::map<std::string, xb::Value>> purchases, suppliers;
    std::set<std::string> wanted, codes;
    for (const Row& r : rows) {
        // Purchases are matched on type, supplier and number joined into one key.
        wanted.insert(r.tipo + r.code + r.num);
        codes.insert(r.code);
    }
    {
        auto com = open("QZCOM");
        for (com->goTop(); !com->eof(); com->skip()) {
            const std::string key = com->get("FAC_TIPO").str() + com->get("FAC_CODCLI").str() +
                                    com->get("FAC_NUMERO").str();
            if (!wanted.count(key)) continue;
            for (const char* f : {"FAC_BRUTO", "FAC_EXONER", "FAC_IMPTO", "FAC_NETO", "FAC_NUMCON"})
                purchases[key][f] = com->get(f);
        }
        auto pro = open("QZPRO");
        for (pro->goTop(); !pro->eof(); pro->skip()) {
            const std::string code = pro->get("CLI_CODIGO").str();
            if (!codes.count(code)) continue;
            for (const char* f : {"CLI_RIF", "CLI_NOMBRE", "CLI_DIR1", "CLI_DIR2", "CLI_DIR3", "CLI_DIR4"})
                suppliers[code][f] = pro->get(f);
        }
    }
    Writer w(core::vatWithholdingInput("01"), sum_, o_.progress);
    for (const Row& r : rows) {
        auto pc = purchases.find(r.tipo + r.code + r.num);
        // A voucher whose purchase is not found is left out.
        if (pc == purchases.end()) continue;
        auto& doc = pc->second;
        auto sp = suppliers.find(r.code);
        // The supplier fields are empty when the supplier is missing.
        auto party = [&](const char* f) { return sp == suppliers.end() ? std::string() : sp->second[f].str(); };
        // RTI_NUMTRA is yyyymm + the sequence.
        const std::string seq = xb::alltrim(r.numtra.size() > 6 ? r.numtra.substr(6) : std::string());
        const double base = doc["FAC_BRUTO"].num() - doc["FAC_EXONER"].num();
        const double impto = doc["FAC_IMPTO"].num();
        // Paid three days after issue, or left empty when that would be after the working date.
        const DayNumber paid = r.date + 3 <= working_ ? r.date + 3 : xb::kEmptyDate;
        // to_string(atoll(...)) drops leading zeros, so "00012" becomes "12". IVA_PORCEN is
        // recomputed from the document (160 on 1000 gives 16) and is 0 when the base is 0.
        w.add().c("IVA_NUMTRA", std::to_string(std::atoll(seq.c_str())))
            .d("IVA_FCHEMI", r.date).d("IVA_FCHPAG", paid)
            .d("IVA_INICIO", xb::date::fromYmd(y, m, 1))
            .d("IVA_FIN", xb::date::fromYmd(y, m, xb::date::daysInMonth(y, m)))
            .c("IVA_RIF", party("CLI_RIF")).c("IVA_CONTRI", party("CLI_NOMBRE"))
            .c("IVA_DIR1", party("CLI_DIR1")).c("IVA_DIR2", party("CLI_DIR2"))
            .c("IVA_DIR3", party("CLI_DIR3")).c("IVA_DIR4", party("CLI_DIR4"))
            .c("IVA_TIPDOC", r.tipo).c("IVA_DOCPAG", r.num).c("IVA_NUMFIS", r.num)
            .c("IVA_NUMCON", doc["FAC_NUMCON"].str()).c("IVA_AFECTA", "")
            .n("IVA_NETO", doc["FAC_NETO"].num()).n("IVA_EXENTO", doc["FAC_EXONER"].num())
            .n("IVA_BASE", base).n("IVA_PORCEN", base != 0 ? round2(impto * 100 / base) : 0)
            .n("IVA_IMPTO", impto).n("IVA_RETIVA", r.retiva);
    }
}

Summary Generator::run() {
    if (o_.root.empty()) throw std::runtime_error("demo: no drive root given");
    fs::create_directories(o_.root);
    // Every table path is resolved under this root, so it must be set before any Writer is
    // created.
    dbf::path::setDriveRoot(fs::absolute(o_.root).string());
    sum_.workingDate = xb::date::dtoc(working_);
    sum_.companyName = win(company_);
    // The order follows the dependencies. Catalogues come before the documents that pick from
    // them, and lots after the stock book is complete. The tax edits and discounts work on the
    // written documents, and the withholding vouchers come after the tax edits. Accounting follows
    // every ledger posting, and the workshop tables follow the jobs. The hand-over comes last and
    // reads closed tables.
    settings();
    sellers();
    small();
    parties();
    products();
    common();
    documents();
    lotsTable();
    taxBookData();
    discounts();
    vatVouchers();
    accounting();
    workshop();
    payroll();
    quotationHandOver();
    return sum_;
}

}  // namespace

// Each call builds a fresh Generator, so two calls with the same options produce the same data.
Summary generate(const Options& opts) {
    Generator g(opts);
    return g.run();
}

}  // namespace demo
