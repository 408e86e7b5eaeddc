// The kit's front: dialogs and controls (their values, checks and focus),
// boxes, windows and the session. Both back ends present this model.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QString>
#include <QtGlobal>

#include "platform/kit/backend.h"
#include "platform/kit/kit.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"

namespace kit {

namespace detail {
namespace {
std::unique_ptr<Backend> g_backend;
}
Backend& backend() {
    if (!g_backend) throw KitError("GUI kit: no session (create a kit::Session first)");
    return *g_backend;
}
bool haveBackend() { return g_backend != nullptr; }
void setBackend(std::unique_ptr<Backend> b) { g_backend = std::move(b); }
}  // namespace detail

using detail::backend;

namespace {
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Session

namespace {

// Ends the run before it has a back end, with the handler's report (error.log
// and standard error) and exit status 1: the run cannot be what the person
// asked for. `text` in code page 1252.
[[noreturn]] void refuseToStart(std::string text) {
    ErrorReport r;
    r.description = std::move(text);
    handleError(r);  // no back end yet: always "&Quit"
    std::_Exit(1);
}

bool set(const char* v) { return v && *v; }

BackendKind chooseKind(BackendKind k) {
    if (k != BackendKind::Auto) return k;
    if (const char* f = std::getenv("REPORTES_KIT"); set(f)) {
        if (iequals(f, "qt")) return BackendKind::Qt;
        if (iequals(f, "headless")) return BackendKind::Headless;
        refuseToStart("La variable de entorno REPORTES_KIT vale \"" + xb::cp::utf8To1252(f) +
                      "\": se admite \"qt\" (ventanas) o \"headless\" (sin ventanas, con un gui\xF3n).");
    }
    if (set(std::getenv("REPORTES_SCRIPT"))) return BackendKind::Headless;
    if (!set(std::getenv("DISPLAY")) && !set(std::getenv("WAYLAND_DISPLAY"))) return BackendKind::Headless;
    return BackendKind::Qt;
}

// Qt's windows need a display. Qt ends the process with an abort when its
// window system cannot be reached; the person is told instead, before and
// while Qt starts, which display is missing. A platform chosen with
// QT_QPA_PLATFORM (offscreen, vnc ...) is left to Qt, which tells whether
// it can start.
void checkDisplay() {
    if (set(std::getenv("QT_QPA_PLATFORM"))) return;
    if (set(std::getenv("DISPLAY")) || set(std::getenv("WAYLAND_DISPLAY"))) return;
    refuseToStart("REPORTES_KIT=qt pide las ventanas de Qt, pero no hay pantalla: no est\xE1n puestas las "
                  "variables de entorno DISPLAY (X11) ni WAYLAND_DISPLAY (Wayland). Ejecute el programa en "
                  "una sesi\xF3n gr\xE1" "fica, o con REPORTES_KIT=headless.");
}

// While Qt starts: its messages go on as before, and the fatal one (the
// window system could not be reached) ends the run with the report that
// names the display instead of an abort.
QtMessageHandler g_qtHandler = nullptr;
std::string g_qtSaid;  // what Qt said while starting (UTF-8)

void startingQt(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        g_qtSaid += message.toStdString() + "\n";
        if (g_qtHandler) g_qtHandler(type, context, message);
        return;
    }
    g_qtSaid += message.toStdString();
    auto var = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(name) + (set(v) ? "=\"" + xb::cp::utf8To1252(v) + "\"" : " (sin valor)");
    };
    refuseToStart("No se pudieron abrir las ventanas de Qt: no se alcanza la pantalla (" + var("DISPLAY") + ", " +
                  var("WAYLAND_DISPLAY") + ", " + var("QT_QPA_PLATFORM") + ").\nQt dijo: " +
                  xb::cp::utf8To1252(g_qtSaid));
}

}  // namespace

Session::Session(int& argc, char** argv, BackendKind kind) {
    if (detail::haveBackend()) throw KitError("GUI kit: a session already exists");
    kind = chooseKind(kind);
    if (kind == BackendKind::Qt) {
        checkDisplay();
        g_qtSaid.clear();
        g_qtHandler = qInstallMessageHandler(startingQt);
        detail::setBackend(detail::makeQtBackend(argc, argv));
        qInstallMessageHandler(g_qtHandler);
    } else {
        detail::setBackend(detail::makeHeadlessBackend(argc, argv));
    }
    // An error the person can mend is put to them where it happens.
    xb::setRetryHandler([](const xb::Error& e) {
        if (!detail::backend().asksWhereItFails()) return false;
        ErrorReport r = reportOf(e);
        r.canDefault = false;
        return handleError(r) == ErrorChoice::Retry;
    });
}

Session::~Session() {
    xb::setRetryHandler(nullptr);
    detail::setBackend(nullptr);
}

BackendKind Session::kind() const { return backend().kind(); }

void Session::finish() { backend().finish(); }

bool headless() { return detail::haveBackend() && backend().kind() == BackendKind::Headless; }

// ---------------------------------------------------------------------------
// Bindings

Binding memvar(std::string_view name) {
    xb::Var v = xb::rt().var(name);
    return Binding{[v] { return v.get(); }, [v](const xb::Value& x) { v.set(x); }};
}

Binding ref(xb::Value& v) {
    xb::Value* p = &v;
    return Binding{[p] { return *p; }, [p](const xb::Value& x) { *p = x; }};
}

// ---------------------------------------------------------------------------
// Controls

Control::Control(Dialog& d, ControlKind k, double row, double col, double w, double h, int id)
    : dlg_(&d), kind_(k), row_(row), col_(col), width_(w), height_(h), id_(id) {}

Control::~Control() = default;

void Control::sync() const {
    if (peer_) peer_->sync();
}

bool Control::enabled() const {
    if (!enabled_) return false;
    if (kind_ == ControlKind::Get) return static_cast<const Get*>(this)->whenHolds();
    return true;
}

void Control::enable(bool on) {
    enabled_ = on;
    sync();
}

bool Control::hasFocus() const { return dlg_->focused() == this; }

bool Control::setFocus() {
    bool ok = dlg_->focusTo(this);
    if (ok && peer_) peer_->focus();
    return ok;
}

void Control::refresh() { sync(); }

void Control::setTextColor(Color c) {
    color_ = c;
    sync();
}

Say::Say(Dialog& d, double row, double col, std::string text, double w, double h, int id)
    : Control(d, ControlKind::Say, row, col, w, h, id), text_(std::move(text)) {}

void Say::setText(std::string t) {
    text_ = std::move(t);
    sync();
}

namespace {
double fieldWidth(const GetOptions& o, const Picture& p) {
    if (o.width > 0) return o.width;
    return std::max(1, p.width()) * 7.0;  // K units per character
}
}  // namespace

Get::Get(Dialog& d, double row, double col, Binding b, GetOptions o)
    : Control(d, ControlKind::Get, row, col, 0, o.height, 0),
      bind_(std::move(b)),
      name_(std::move(o.name)),
      picture_(o.picture, bind_.get ? bind_.get() : xb::Value()) {
    width_ = fieldWidth(o, picture_);
    buffer_ = picture_.format(value());
}

xb::Value Get::value() const { return bind_.get ? bind_.get() : xb::Value(); }

void Get::assign(const xb::Value& v) {
    if (bind_.set) bind_.set(v);
    dirty_ = false;
    refresh();
}

void Get::refresh() {
    if (!(hasFocus() && dirty_)) {
        buffer_ = picture_.format(value());
        dirty_ = false;
    }
    sync();
}

void Get::selectAll() {
    selectAll_ = true;
    sync();
}

namespace {
// Said when a decimal is typed into a field of whole numbers (the field keeps
// what it held).
constexpr const char* kWholeNumbersOnly =
    "Este campo solo admite numeros enteros.\rEscriba el valor sin punto ni coma decimal.";
constexpr const char* kCaptureCaption = "Error en Captura";
}  // namespace

bool Get::type(std::string_view typed) {
    if (picture_.refusesDecimal(typed)) {
        msgAlert(kWholeNumbersOnly, kCaptureCaption);
        return false;
    }
    auto b = picture_.type(typed);
    if (!b) return false;
    buffer_ = *b;
    dirty_ = true;
    selectAll_ = false;
    sync();
    return true;
}

bool Get::bufferValid() const { return picture_.parse(buffer_).has_value(); }

void Get::setBuffer(std::string b, bool dirty) {
    if (b != buffer_) {
        buffer_ = std::move(b);
        if (dirty) {
            dirty_ = true;
            selectAll_ = false;  // the first key replaced the selection
        }
    }
}

bool Get::leave() {
    // A check that keeps the focus leaves the person back in the field (after
    // the box that said why, if any) as after a click or Tab: its text is
    // selected, and the first key typed starts a new value.
    auto kept = [this] {
        if (hasFocus()) selectAll();
        return false;
    };
    if (peer_) peer_->pull();
    auto v = picture_.parse(buffer_);
    if (!v) {
        // An impossible date or a number that does not fit keeps the focus;
        // a decimal in a field of whole numbers says so.
        if (picture_.refusesDecimal(buffer_)) msgAlert(kWholeNumbersOnly, kCaptureCaption);
        return kept();
    }
    if (bind_.set) bind_.set(*v);
    dirty_ = false;
    buffer_ = picture_.format(value());
    sync();
    if (valid_ && !valid_()) return kept();
    return true;
}

void Get::gotFocus() {
    // Typing that reached the widget before the focus was settled stays.
    if (!dirty_) buffer_ = picture_.format(value());
    selectAll_ = false;
    if (gotFocus_) gotFocus_();
    sync();
}

Button::Button(Dialog& d, double row, double col, std::string caption, Action a, double w, double h,
               int id)
    : Control(d, ControlKind::Button, row, col, w, h, id), caption_(std::move(caption)), action_(std::move(a)) {}

bool Button::press() {
    if (!enabled()) return false;
    Dialog& d = dialog();
    if (d.focused() != this && !d.focusTo(this, cancel_)) return false;
    if (action_) action_();
    if (!d.ended()) d.updateEnabled();
    return true;
}

Group::Group(Dialog& d, double top, double left, double bottom, double right, std::string caption, int id)
    : Control(d, ControlKind::Group, top, left, right - left, bottom - top, id), caption_(std::move(caption)) {}

Combo::Combo(Dialog& d, double row, double col, std::vector<std::string> items, std::optional<Binding> b,
             double w, double h, std::string name, int id)
    : Control(d, ControlKind::Combo, row, col, w, h, id),
      items_(std::move(items)),
      bind_(std::move(b)),
      name_(std::move(name)) {
    refresh();
}

void Combo::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    if (current_ >= static_cast<int>(items_.size())) current_ = -1;
    refresh();
}

std::string Combo::currentText() const {
    return current_ >= 0 && current_ < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(current_)]
                                                                       : std::string();
}

void Combo::set(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) throw KitError("combo box: no item " + std::to_string(index + 1));
    current_ = index;
    sync();
}

void Combo::choose(int index) {
    set(index);
    if (bind_ && bind_->set) bind_->set(xb::Value::text(currentText()));
    if (change_) change_();
    dialog().updateEnabled();
}

void Combo::refresh() {
    if (bind_ && bind_->get) {
        xb::Value v = bind_->get();
        std::string s = v.str();
        auto trimEnd = [](std::string t) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return t;
        };
        for (size_t i = 0; i < items_.size(); ++i)
            if (trimEnd(items_[i]) == trimEnd(s)) current_ = static_cast<int>(i);
    }
    sync();
}

Radio::Radio(Dialog& d, double row, double col, std::vector<std::string> items, Binding b, double w, double h,
             std::string name, int id)
    : Control(d, ControlKind::Radio, row, col, w, h * static_cast<double>(items.size()), id),
      items_(std::move(items)),
      bind_(std::move(b)),
      name_(std::move(name)) {}

int Radio::current() const {
    if (!bind_.get) return 0;
    return static_cast<int>(bind_.get().num());
}

void Radio::choose(int oneBased) {
    if (oneBased < 1 || oneBased > static_cast<int>(items_.size()))
        throw KitError("radio menu: no choice " + std::to_string(oneBased));
    if (bind_.set) bind_.set(xb::Value::number(oneBased));
    sync();
    if (change_) change_();
    dialog().updateEnabled();
}

Browse::Browse(Dialog& d, double row, double col, double w, double h, RowSource* src,
               std::vector<std::string> heads, int id)
    : Control(d, ControlKind::Browse, row, col, w, h, id), src_(src), heads_(std::move(heads)) {}

void Browse::setSource(RowSource* src, std::vector<std::string> heads) {
    src_ = src;
    heads_ = std::move(heads);
    cursor_ = 0;
    sync();
}

void Browse::moved() {
    if (rowChange_) rowChange_();
    sync();
}

long Browse::move(long n) {
    if (!src_ || src_->empty()) return 0;
    long m = src_->skip(n);
    cursor_ += static_cast<int>(m);
    if (m != 0) moved();
    return m;
}

void Browse::top() {
    if (!src_) return;
    src_->goTop();
    cursor_ = 0;
    moved();
}

void Browse::bottom() {
    if (!src_) return;
    src_->goBottom();
    cursor_ = 1 << 20;  // the back end clamps it to the last shown row
    moved();
}

void Browse::goShare(double share) {
    if (!src_ || src_->empty()) return;
    src_->goShare(share);
    // The ends of the order show at the ends of the list; elsewhere the
    // highlight keeps its place among the shown rows.
    if (share <= 0) cursor_ = 0;
    if (share >= 1) cursor_ = 1 << 20;  // the back end clamps it to the last shown row
    moved();
}

void Browse::chooseCurrent() {
    if (choose_) choose_();
}

void Browse::refresh() { sync(); }

void Browse::key(int k) {
    switch (k) {
    case kKeyUp: move(-1); break;
    case kKeyDown: move(1); break;
    case kKeyPageUp: move(-10); break;
    case kKeyPageDown: move(10); break;
    case kKeyHome: top(); break;
    case kKeyEnd: bottom(); break;
    case kKeyEnter:
        chooseCurrent();
        return;
    case kKeyEscape:
        dialog().end(0);
        return;
    default: break;
    }
    if (key_) key_(k);
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(std::string title, double height, double width)
    : title_(std::move(title)), height_(height), width_(width) {}

Dialog::~Dialog() = default;

template <class T, class... A>
T& Dialog::add(A&&... a) {
    auto p = std::unique_ptr<T>(new T(*this, std::forward<A>(a)...));
    T& r = *p;
    controls_.push_back(std::move(p));
    return r;
}

void Dialog::setTitle(std::string t) {
    title_ = std::move(t);
    if (peer_) peer_->sync();
}

Say& Dialog::say(double row, double col, std::string text, double width, double height, Units u) {
    if (u == Units::Chars) {
        row *= kCharRowUnits;
        col *= kCharColUnits;
    }
    if (width <= 0) width = std::max<double>(8, static_cast<double>(text.size()) * 4.5);
    return add<Say>(row, col, std::move(text), width, height, 0);
}

Get& Dialog::get(double row, double col, Binding b, GetOptions o) { return add<Get>(row, col, std::move(b), std::move(o)); }

Button& Dialog::button(double row, double col, std::string caption, Action a, double width, double height) {
    return add<Button>(row, col, std::move(caption), std::move(a), width, height, 0);
}

Group& Dialog::group(double left, double top, double right, double bottom, std::string caption) {
    return add<Group>(top, left, bottom, right, std::move(caption), 0);
}

Combo& Dialog::combo(double row, double col, std::vector<std::string> items, std::optional<Binding> b, double width,
                     double height, Units u, std::string name) {
    if (u == Units::Chars) {  // the position only: the size stays in control units
        row *= kCharRowUnits;
        col *= kCharColUnits;
    }
    return add<Combo>(row, col, std::move(items), std::move(b), width, height, std::move(name), 0);
}

Radio& Dialog::radio(double row, double col, std::vector<std::string> items, Binding b, double width,
                     double itemHeight, std::string name) {
    return add<Radio>(row, col, std::move(items), std::move(b), width, itemHeight, std::move(name), 0);
}

Browse& Dialog::browse(double row, double col, double width, double height, RowSource* src,
                       std::vector<std::string> heads) {
    return add<Browse>(row, col, width, height, src, std::move(heads), 0);
}

std::vector<Get*> Dialog::gets() const {
    std::vector<Get*> out;
    for (auto& c : controls_)
        if (c->kind() == ControlKind::Get) out.push_back(static_cast<Get*>(c.get()));
    return out;
}

Control* Dialog::find(int id) const {
    for (auto& c : controls_)
        if (c->id() == id && id != 0) return c.get();
    return nullptr;
}

namespace {

// A control as a person sees it on the screen: its kind and name, its place.
std::string said(const Control& c) {
    auto num = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return std::string(b);
    };
    std::string what;
    switch (c.kind()) {
    case ControlKind::Get: what = "field " + static_cast<const Get&>(c).name(); break;
    case ControlKind::Button: what = "button \"" + static_cast<const Button&>(c).caption() + "\""; break;
    case ControlKind::Combo: what = "combo box " + static_cast<const Combo&>(c).name(); break;
    case ControlKind::Radio: what = "radio menu " + static_cast<const Radio&>(c).name(); break;
    case ControlKind::Browse: what = "browse list"; break;
    default: what = "control"; break;
    }
    if (c.id()) what += " (id " + std::to_string(c.id()) + ")";
    const double h = c.kind() == ControlKind::Combo ? kComboBoxHeight : c.height();
    return what + " at " + num(c.row()) + "," + num(c.col()) + " " + num(c.width()) + "x" + num(h);
}

}  // namespace

std::vector<std::string> Dialog::overlaps() const {
    struct Box {
        const Control* c;
        double top, left, bottom, right;
    };
    std::vector<Box> boxes;
    for (auto& c : controls_) {
        if (c->kind() == ControlKind::Say || c->kind() == ControlKind::Group) continue;
        // A combo box shows its closed box; its list opens over the dialog
        // only while the person chooses.
        const double h = c->kind() == ControlKind::Combo ? kComboBoxHeight : c->height();
        boxes.push_back({c.get(), c->row(), c->col(), c->row() + h, c->col() + c->width()});
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            const double across = std::min(a.right, b.right) - std::max(a.left, b.left);
            const double down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            if (across > 1 && down > 1)
                out.push_back(said(*a.c) + " and " + said(*b.c));
        }
    return out;
}

double Dialog::roomRight(const Control& c) const {
    const double top = c.row(), left = c.col(), right = c.col() + c.width();
    const double bottom = c.row() + (c.kind() == ControlKind::Combo ? kComboBoxHeight : c.height());
    double room = width_ / 2 - kRowGap;  // the dialog's width is in window pixels, two to a unit
    for (auto& o : controls_) {
        if (o.get() == &c) continue;
        if (o->kind() == ControlKind::Say && static_cast<const Say&>(*o).text().empty()) continue;
        const double oTop = o->row(), oLeft = o->col(), oRight = o->col() + o->width();
        const double oBottom = o->row() + (o->kind() == ControlKind::Combo ? kComboBoxHeight : o->height());
        const double down = std::min(bottom, oBottom) - std::max(top, oTop);
        if (down <= 1) continue;  // not on this row
        if (o->kind() == ControlKind::Group && oLeft <= left && oRight >= right && oTop <= top && oBottom >= bottom) {
            room = std::min(room, oRight - kRowGap);  // the frame it lies in
            continue;
        }
        // What starts at or past its right edge; what lies behind it (a frame
        // or a text under it) or ends before it leaves the row's room alone.
        if (oLeft >= right - 1) room = std::min(room, oLeft - kRowGap);
    }
    return std::max(room, right);
}

namespace {
template <class T>
T& byId(const Dialog& d, int id, ControlKind k, const char* what) {
    Control* c = d.find(id);
    if (!c || c->kind() != k)
        throw KitError("dialog \"" + d.title() + "\": no " + what + " with id " + std::to_string(id));
    return *static_cast<T*>(c);
}
}  // namespace

Say& Dialog::say(int id) { return byId<Say>(*this, id, ControlKind::Say, "text"); }
Combo& Dialog::combo(int id) { return byId<Combo>(*this, id, ControlKind::Combo, "combo box"); }
Browse& Dialog::browse(int id) { return byId<Browse>(*this, id, ControlKind::Browse, "browse list"); }
Button& Dialog::button(int id) { return byId<Button>(*this, id, ControlKind::Button, "button"); }

Get* Dialog::findGet(std::string_view name) const {
    for (Get* g : gets())
        if (iequals(g->name(), name)) return g;
    return nullptr;
}

void Dialog::refreshGets() {
    for (Get* g : gets()) g->refresh();
}

void Dialog::painted() {
    if (paint_) paint_();
}

void Dialog::updateEnabled() {
    for (auto& c : controls_) c->sync();
}

namespace {
bool focusable(const Control& c) {
    switch (c.kind()) {
    case ControlKind::Get:
    case ControlKind::Button:
    case ControlKind::Combo:
    case ControlKind::Radio:
    case ControlKind::Browse: return c.enabled();
    default: return false;
    }
}
}  // namespace

bool Dialog::focusTo(Control* c, bool skipCheck) {
    if (c == focus_) {
        refused_ = false;
        return true;
    }
    if (focus_ && focus_->kind() == ControlKind::Get) {
        Get* g = static_cast<Get*>(focus_);
        if (skipCheck) {
            if (g->peer()) g->peer()->pull();
        } else if (!g->leave()) {
            refused_ = true;
            updateEnabled();
            return false;
        }
    }
    refused_ = false;
    // The field just left may have enabled the target (its when block reads
    // the variable that was just assigned), so it is judged only now.
    if (c && !focusable(*c)) {
        updateEnabled();
        return false;
    }
    focus_ = c;
    if (c && c->kind() == ControlKind::Get) static_cast<Get*>(c)->gotFocus();
    updateEnabled();
    return true;
}

bool Dialog::focusNext() { return focusStep(1); }

bool Dialog::focusPrev() { return focusStep(-1); }

bool Dialog::focusStep(int dir) {
    if (controls_.empty()) return false;
    // The field being left is checked and its value saved before the next
    // control is chosen: its value may enable the field that follows (a
    // "to" field is editable only once "from" is filled).
    if (focus_ && focus_->kind() == ControlKind::Get) {
        if (!static_cast<Get*>(focus_)->leave()) {
            refused_ = true;
            updateEnabled();
            return false;
        }
        refused_ = false;
        updateEnabled();
    }
    const long n = static_cast<long>(controls_.size());
    long at = dir > 0 ? -1 : 0;  // no focus: Tab starts at the first, Shift+Tab at the last
    for (long i = 0; i < n; ++i)
        if (controls_[static_cast<size_t>(i)].get() == focus_) at = i;
    for (long k = 1; k <= n; ++k) {
        Control* c = controls_[static_cast<size_t>(((at + dir * k) % n + n) % n)].get();
        if (c == focus_ || !focusable(*c)) continue;
        focus_ = c;
        if (c->kind() == ControlKind::Get) static_cast<Get*>(c)->gotFocus();
        updateEnabled();
        return true;
    }
    return false;
}

void Dialog::activate() {
    if (active_) throw KitError("dialog \"" + title_ + "\" is already active");
    active_ = true;
    ended_ = false;
    result_ = 0;
    focus_ = nullptr;
    refreshGets();
    for (auto& c : controls_)
        if (focusable(*c)) {
            focusTo(c.get(), true);
            break;
        }
    struct Reset {
        Dialog* d;
        ~Reset() {
            d->active_ = false;
            d->focus_ = nullptr;
        }
    } reset{this};
    if (init_) init_();
    if (!ended_) backend().runDialog(*this);
}

void Dialog::end(int result) {
    if (ended_) return;
    result_ = result;
    ended_ = true;
    if (active_ && detail::haveBackend()) backend().endDialog(*this);
}

// Templates of the kit's resource definition.
std::unique_ptr<Dialog> Dialog::fromTemplate(std::string_view name) {
    if (iequals(name, "F5")) {
        // The code pick-list: order choice, register position and search
        // text above the list, the two buttons below it.
        auto d = std::make_unique<Dialog>("Seleccione el registro de la lista", 300, 420);
        auto& order = d->add<Combo>(5.0, 5.0, std::vector<std::string>{}, std::nullopt, 110.0, 60.0, std::string("orden"), 705);
        order.setMessage("Seleccione el orden que de desee en la lista");
        d->add<Say>(7.0, 120.0, std::string(" "), 85.0, 8.0, 105);
        d->add<Say>(20.0, 5.0, std::string("Buscando: "), 200.0, 8.0, 110);
        auto& list = d->add<Browse>(32.0, 5.0, 200.0, 95.0, nullptr, std::vector<std::string>{}, 405);
        list.setMessage("Seleccione el registro de la lista");
        d->add<Button>(132.0, 50.0, std::string("&Aceptar"), Action{}, 50.0, 12.0, 1);
        d->add<Button>(132.0, 110.0, std::string("&Cancelar"), Action{}, 50.0, 12.0, 2);
        d->button(2).cancel();
        return d;
    }
    throw KitError("GUI kit: no dialog template named \"" + std::string(name) + "\"");
}

// ---------------------------------------------------------------------------
// Boxes and windows

void msgInfo(std::string_view text, std::string_view caption) {
    backend().box(detail::BoxKind::Info, text, caption.empty() ? "Information" : caption, {});
}
void msgStop(std::string_view text, std::string_view caption) {
    backend().box(detail::BoxKind::Stop, text, caption.empty() ? "Stop" : caption, {});
}
void msgAlert(std::string_view text, std::string_view caption) {
    backend().box(detail::BoxKind::Alert, text, caption.empty() ? "Alert" : caption, {});
}
bool msgYesNo(std::string_view text, std::string_view caption) {
    return backend().box(detail::BoxKind::YesNo, text, caption.empty() ? "Please, select" : caption, {});
}
bool msgNoYes(std::string_view text, std::string_view caption) {
    return backend().box(detail::BoxKind::NoYes, text, caption.empty() ? "Please, select" : caption, {});
}
void msgBeep() { backend().beep(); }
void msgList(const std::vector<std::string>& lines, std::string_view caption) {
    backend().box(detail::BoxKind::List, {}, caption, lines);
}

WaitWindow::WaitWindow(std::string_view text, std::string_view caption) { backend().waitShow(text, caption); }
WaitWindow::~WaitWindow() {
    if (detail::haveBackend()) backend().waitHide();
}

void setWaitCursor() { backend().cursor(true); }
void setArrowCursor() { backend().cursor(false); }

std::string fileOpen(std::string_view mask, std::string_view title) { return backend().fileOpen(mask, title); }

MainFrame::MainFrame(std::string title, int, int, int, int) : title_(std::move(title)) {}
MainFrame::~MainFrame() = default;
void MainFrame::activateMinimizedAndClose() { backend().frameClose(title_); }

Window::Window(std::string title) : title_(std::move(title)) {}
Window::~Window() = default;
void Window::activate(bool minimized, Action onInit) {
    ended_ = false;
    backend().runWindow(*this, minimized, onInit);
}
void Window::end() {
    if (ended_) return;
    ended_ = true;
    backend().endWindow(*this);
}
void Window::hide() {}

Timer::Timer(Window& w, int intervalMs, Action a) : w_(w), interval_(intervalMs), action_(std::move(a)) {
    w_.timers().push_back(this);
}
Timer::~Timer() {
    auto& t = w_.timers();
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

}  // namespace kit
