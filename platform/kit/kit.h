// The GUI kit: everything the runner and the launcher ask of a windowing
// system, behind one interface with two back ends.
//
//   - Qt back end: real windows for people (Qt 6 Widgets, PrintSupport).
//   - Headless back end: for tests and unattended runs. It plays a script of
//     what a user does (see "Script" below), saves every print job as a PDF
//     and as a text dump, and writes every box, beep and shell open to a
//     transcript. It fails loudly (kit::ScriptError) when the script and the
//     screen disagree.
//
// Texts. Every text that crosses this interface is in CP1252 bytes (captions,
// field contents, printed lines, file names). The Qt back end converts to and
// from UTF-8 at its edge; the headless back end writes its files in UTF-8.
//
// Units. Dialogs are laid out in "dialog units", the pixel units of the
// original dialogs' source: a dialog is created with its size in window
// pixels (600 wide, ROUND(rows x 19.4) high), and its controls are placed
// with (row, column) and sized with (width, height) in control units, one of
// which is two window pixels (so the button column at 245 + 50 ends at 590
// of the 600). Everything is then scaled evenly by the back end (screen
// density). A dialog is never made smaller than its controls need.
// Character units (combo boxes placed "in the kit's text units"): one row
// is 14 control units high, one column 8 wide (kCharRowUnits, kCharColUnits);
// only the position is given in them, the size stays in control units.
//
// Typical use (a parameter dialog):
//
//   kit::Dialog dlg("Documentos Vencidos", 194, 600);
//   dlg.group(4, 0, 234, 90, "Parametros de Impresion:");
//   dlg.say(30, 16, "Fecha:");
//   auto& from = dlg.get(30, 70, kit::memvar("CRGO_I1"),
//                        {.name = "cRgo_I1", .picture = "99/99/9999",
//                         .width = 42, .height = 9});
//   from.valid([&] { return checkFrom(); });
//   auto& to = dlg.get(30, 150, kit::memvar("CRGO_F1"), {...});
//   to.when([] { return !isEmpty(xb::rt().get("CRGO_I1")); });
//   dlg.button(5, 245, "&Aceptar", [&] { ACEPTAR(); });
//   dlg.button(20, 245, "&Salir   ", [&] { dlg.end(); });
//   dlg.onPaint([&] { dlg.refreshGets(); });     // REFGET
//   dlg.activate();                                // modal, centred
//
// Errors: misuse (an unknown control id, a template that does not exist)
// throws kit::KitError; a script that disagrees with the screen throws
// kit::ScriptError. Both derive from std::runtime_error, so the run-time
// error handler (runGuarded) reports them like any run-time error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/picture.h"
#include "platform/xbase/value.h"

class QPainter;

namespace kit {

// ---------------------------------------------------------------------------
// Errors

class KitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The headless script and the screen disagree (a field or button that does
// not exist, a box that was not shown, the script ended while a dialog still
// waits, no script at all). The message names the script line.
class ScriptError : public KitError {
public:
    using KitError::KitError;
};

// ---------------------------------------------------------------------------
// Session: the back end of the run. Create one at the start of main(), before
// any window, and keep it until the end.

enum class BackendKind { Auto, Qt, Headless };

class Session {
public:
    // Auto chooses:
    //   - REPORTES_KIT=qt or =headless forces a back end;
    //   - else the headless one when REPORTES_SCRIPT names a script file or
    //     when there is no display (neither DISPLAY nor WAYLAND_DISPLAY set);
    //   - else Qt.
    // The headless back end reads the script (REPORTES_SCRIPT), writes its
    // files into REPORTES_OUT (default: the current folder) and starts a new
    // transcript.txt there. It renders PDFs with Qt's offscreen platform.
    Session(int& argc, char** argv, BackendKind kind = BackendKind::Auto);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    BackendKind kind() const;
    // Headless: throws ScriptError when script lines were left unplayed (the
    // screen never asked for them). Qt: nothing. Call it at the normal end of
    // the run, inside runGuarded.
    void finish();
};

// Whether the run's back end is the headless one (false before a Session).
bool headless();

// ---------------------------------------------------------------------------
// Bindings of edit fields, combo boxes and radio menus to a variable

using Action = std::function<void()>;
using Check = std::function<bool()>;

struct Binding {
    std::function<xb::Value()> get;
    std::function<void(const xb::Value&)> set;
};

// A binding to the memory variable of that name (xb::rt(): the visible
// private, else the global; assignment follows the run time's rule).
Binding memvar(std::string_view name);

// A binding to a C++ variable owned by the caller (module variables, tests).
Binding ref(xb::Value& v);

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

// Key codes given to browse lists and key actions: a printable character is
// its CP1252 byte (32..255; the numeric keypad gives "0".."9", "*", "+", "-",
// ".", "/"); the others are these.
enum Key : int {
    kKeyBackspace = 0x1008,
    kKeyEnter = 0x100D,
    kKeyEscape = 0x101B,
    kKeyUp = 0x1100,
    kKeyDown,
    kKeyLeft,
    kKeyRight,
    kKeyPageUp,
    kKeyPageDown,
    kKeyHome,  // top
    kKeyEnd,   // bottom
};

// ---------------------------------------------------------------------------
// Controls. They belong to their dialog (created by its member functions and
// destroyed with it); references stay valid as long as the dialog lives.

class Dialog;

namespace detail {
// What a back end attaches to a control while its window exists.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void sync() = 0;  // model -> widget (text, enabled, colour ...)
    virtual void pull() {}    // widget -> model (an edit field's buffer)
    virtual void focus() {}   // give the widget the focus
};
}  // namespace detail

enum class ControlKind { Say, Get, Button, Group, Combo, Radio, Browse };

enum class Units { Pixels, Chars };
inline constexpr double kCharRowUnits = 14;
inline constexpr double kCharColUnits = 8;
// The height of a combo box's closed box in control units, whatever the
// height given for its drop-down list: one row of a dialog's fields, so that
// a combo box on its row leaves the rows above and below in view.
inline constexpr double kComboBoxHeight = 10;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind() const { return kind_; }
    Dialog& dialog() const { return *dlg_; }
    // Resource identifier (template controls) or 0.
    int id() const { return id_; }
    // Position and size in control units (see top of file).
    double row() const { return row_; }
    double col() const { return col_; }
    double width() const { return width_; }
    double height() const { return height_; }

    bool enabled() const;  // enabled and (for a field) its when block holds
    void enable(bool on = true);
    void disable() { enable(false); }
    bool hasFocus() const;
    // Moves the focus here (the field being left runs its check first and may
    // keep the focus). Returns whether the focus moved.
    bool setFocus();
    virtual void refresh();
    void setTextColor(Color c);
    const std::optional<Color>& textColor() const { return color_; }
    // Message shown in the status line while the control has the focus.
    void setMessage(std::string msg) { message_ = std::move(msg); }
    const std::string& message() const { return message_; }

    // For back ends.
    void attach(detail::Peer* p) { peer_ = p; }
    detail::Peer* peer() const { return peer_; }

protected:
    Control(Dialog& d, ControlKind k, double row, double col, double w, double h, int id);
    void sync() const;

    friend class Dialog;
    Dialog* dlg_;
    ControlKind kind_;
    double row_, col_, width_, height_;
    int id_;
    bool enabled_ = true;
    std::optional<Color> color_;
    std::string message_;
    detail::Peer* peer_ = nullptr;
};

// A text (label). setText + refresh changes what it shows.
class Say : public Control {
public:
    const std::string& text() const { return text_; }
    void setText(std::string t);

private:
    friend class Dialog;
    Say(Dialog& d, double row, double col, std::string text, double w, double h, int id);
    std::string text_;
};

struct GetOptions {
    std::string name;     // variable name in mixed case ("cRgo_I1"); scripts use it
    std::string picture;  // "99/99/9999", "@!", "99999.9999", "" ...
    double width = 0;     // control units; 0: from the picture or the value
    double height = 9;
};

// An edit field bound to a variable. The text being edited (the buffer) is
// written back to the variable when the field is left; the picture decides
// what may be typed and how the value is shown.
class Get : public Control {
public:
    const std::string& name() const { return name_; }
    const Picture& picture() const { return picture_; }

    // Checks. valid: run when the field is left; false keeps the focus here.
    // when: the field is enabled (may take the focus) only while it holds.
    Get& valid(Check c) { valid_ = std::move(c); return *this; }
    Get& when(Check c) { when_ = std::move(c); return *this; }
    // Runs each time the field takes the focus (after the buffer is loaded).
    Get& onGotFocus(Action a) { gotFocus_ = std::move(a); return *this; }

    xb::Value value() const;            // the bound variable now
    void assign(const xb::Value& v);    // set the variable and refresh
    // Shows the variable's current value again. A field that has the focus
    // and holds unsaved typing keeps it (a repaint does not undo typing).
    void refresh() override;
    // Selects the whole text, so that the next key typed replaces it (the
    // keys after it add to what it typed).
    void selectAll();
    // Whether that selection still waits for the person's first key or
    // click in the field.
    bool selectedAll() const { return selectAll_; }
    // For back ends: the person pressed a key or clicked in the field; the
    // selection has served and is not made again by a refresh.
    void selectionUsed() { selectAll_ = false; }
    // What the field shows (the buffer).
    const std::string& text() const { return buffer_; }
    // Typing: replaces the buffer with `typed`, character by character
    // through the picture (a date field only takes digits at the digit
    // places). Returns false, leaving the buffer as it was, when the picture
    // refuses a character or the text is longer than the field; a decimal
    // typed into a field of whole numbers is refused with a box that says
    // so ("Error en Captura").
    bool type(std::string_view typed);
    // Whether the buffer converts to a value of the field's type (a date
    // field holds a real dd/mm/yyyy or is blank).
    bool bufferValid() const;
    bool whenHolds() const { return !when_ || when_(); }

    // For back ends: the widget's text.
    void setBuffer(std::string b, bool dirty = true);
    bool dirty() const { return dirty_; }

private:
    friend class Dialog;
    Get(Dialog& d, double row, double col, Binding b, GetOptions o);
    bool leave();      // commit and check; false keeps the focus
    void gotFocus();

    Binding bind_;
    std::string name_;
    Picture picture_;
    Check valid_, when_;
    Action gotFocus_;
    std::string buffer_;
    bool dirty_ = false;
    bool selectAll_ = false;
};

class Button : public Control {
public:
    const std::string& caption() const { return caption_; }
    Button& setAction(Action a) { action_ = std::move(a); return *this; }
    // Presses it as the user would: the focus moves here first (the field
    // being left may refuse, and then nothing happens). Returns whether the
    // action ran.
    bool press();
    // Marks it as the dialog's cancel button: pressing it skips the check of
    // the field being left.
    Button& cancel(bool on = true) { cancel_ = on; return *this; }
    bool isCancel() const { return cancel_; }

private:
    friend class Dialog;
    Button(Dialog& d, double row, double col, std::string caption, Action a, double w, double h,
           int id);
    std::string caption_;
    Action action_;
    bool cancel_ = false;
};

class Group : public Control {
public:
    const std::string& caption() const { return caption_; }

private:
    friend class Dialog;
    Group(Dialog& d, double top, double left, double bottom, double right, std::string caption,
          int id);
    std::string caption_;
};

// A drop-down list of choices. Bound (optionally) to a variable that holds
// the chosen text; the change action runs after every change by the user.
class Combo : public Control {
public:
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);
    int current() const { return current_; }  // 0-based, -1 none
    std::string currentText() const;
    // Chooses an item as the user would (writes the variable, runs the
    // change action). Index out of range: KitError.
    void choose(int index);
    // Shows an item without running the change action.
    void set(int index);
    Combo& onChange(Action a) { change_ = std::move(a); return *this; }
    const std::string& name() const { return name_; }
    void refresh() override;

private:
    friend class Dialog;
    Combo(Dialog& d, double row, double col, std::vector<std::string> items,
          std::optional<Binding> b, double w, double h, std::string name, int id);
    std::vector<std::string> items_;
    std::optional<Binding> bind_;
    Action change_;
    int current_ = -1;
    std::string name_;
};

// A column of radio buttons bound to a numeric variable (1 = first choice).
class Radio : public Control {
public:
    const std::vector<std::string>& items() const { return items_; }
    int current() const;  // 1-based; 0 when the variable holds none
    void choose(int oneBased);
    Radio& onChange(Action a) { change_ = std::move(a); return *this; }
    const std::string& name() const { return name_; }

private:
    friend class Dialog;
    Radio(Dialog& d, double row, double col, std::vector<std::string> items, Binding b, double w,
          double h, std::string name, int id);
    std::vector<std::string> items_;
    Binding bind_;
    Action change_;
    std::string name_;
};

// Where a browse list takes its rows: a cursor over a work area in its
// current order (the runner core implements it over a table). The list never
// loads the rows as a whole; it asks for the rows it shows.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual void goTop() = 0;
    virtual void goBottom() = 0;
    // Moves n rows (negative: back) but never past the first or last row;
    // returns how many rows it moved (signed).
    virtual long skip(long n) = 0;
    // Whether there is no row at all.
    virtual bool empty() = 0;
    // The current row's column texts (CP1252), one per column of the list.
    virtual std::vector<std::string> columns() = 0;
    // Soft seek of a typed text in the current order: positions on the first
    // row whose key is >= the text; true when that key begins with the text.
    // (The list itself never calls it; the caller's key action does.)
    virtual bool seek(std::string_view text) = 0;
    // The current row's place in the order as a share from 0 (the first
    // row) to 1 (the last), for the list's scroll bar; an estimate is fine
    // (taken from the index, never by counting the rows). -1 when the
    // source cannot tell.
    virtual double share() { return -1; }
    // Goes to a row near `share` of the order (the scroll bar dragged).
    virtual void goShare(double share) { (void)share; }
};

class Browse : public Control {
public:
    const std::vector<std::string>& heads() const { return heads_; }
    RowSource* source() const { return src_; }
    void setSource(RowSource* src, std::vector<std::string> heads);
    // Runs after the current row changed by the user's doing.
    Browse& onRowChange(Action a) { rowChange_ = std::move(a); return *this; }
    // Choosing a row: double click or Enter.
    Browse& onChoose(Action a) { choose_ = std::move(a); return *this; }
    // Keys the list does not handle itself (navigation keys move the list and
    // then reach this action too; Enter chooses; Escape closes the dialog).
    Browse& onKey(std::function<void(int key)> k) { key_ = std::move(k); return *this; }

    // The user's key (as a back end or a script delivers it).
    void key(int k);
    // Moves the current row by n as the user would (row-change action runs).
    long move(long n);
    void top();
    void bottom();
    // Goes to the row near `share` of the order as the user would (the
    // scroll bar dragged there): the row-change action runs.
    void goShare(double share);
    // The current row's place in the order (see RowSource::share).
    double share() const { return src_ ? src_->share() : -1; }
    void chooseCurrent();
    bool canChoose() const { return bool(choose_); }
    // Index, in the shown window of rows, of the current row (back ends).
    int cursorRow() const { return cursor_; }
    void setCursorRow(int r) { cursor_ = r; }
    // Re-reads the rows around the current one (after a seek or an order
    // change).
    void refresh() override;

private:
    friend class Dialog;
    Browse(Dialog& d, double row, double col, double w, double h, RowSource* src,
           std::vector<std::string> heads, int id);
    void moved();
    RowSource* src_;
    std::vector<std::string> heads_;
    Action rowChange_, choose_;
    std::function<void(int)> key_;
    int cursor_ = 0;
};

// ---------------------------------------------------------------------------
// Dialogs

class Dialog {
public:
    // Pixel size of the window (see Units at the top). Top-left 0, 0; shown
    // centred.
    Dialog(std::string title, double height, double width);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // A dialog from a named template of the kit's resource definition, with
    // its controls already in place (without data or actions); fetch them by
    // id with combo(id), say(id), browse(id), button(id) and complete them.
    // Built-in templates:
    //   "F5" (code pick-list): combo box 705, says 105 and 110, browse list
    //        405, buttons 1 ("&Aceptar", chooses) and 2 ("&Cancelar").
    // KitError for a name that is not defined.
    static std::unique_ptr<Dialog> fromTemplate(std::string_view name);

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    double height() const { return height_; }
    double width() const { return width_; }

    // ---- building (positions in control units; see top) ----
    Say& say(double row, double col, std::string text, double width = 0, double height = 8,
             Units u = Units::Pixels);
    Get& get(double row, double col, Binding b, GetOptions o = {});
    Button& button(double row, double col, std::string caption, Action a, double width = 50,
                   double height = 11);
    // Edges in the order left, top, right, bottom.
    Group& group(double left, double top, double right, double bottom, std::string caption);
    Combo& combo(double row, double col, std::vector<std::string> items,
                 std::optional<Binding> b, double width, double height = 60,
                 Units u = Units::Pixels, std::string name = {});
    Radio& radio(double row, double col, std::vector<std::string> items, Binding b,
                 double width = 80, double itemHeight = 10, std::string name = {});
    Browse& browse(double row, double col, double width, double height, RowSource* src,
                   std::vector<std::string> heads);

    // ---- controls ----
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    // Edit fields in creation order.
    std::vector<Get*> gets() const;
    // By template id; KitError when there is none of that kind.
    Say& say(int id);
    Combo& combo(int id);
    Browse& browse(int id);
    Button& button(int id);
    Control* find(int id) const;
    // An edit field by variable name (case-insensitive) or nullptr.
    Get* findGet(std::string_view name) const;
    // The controls a person works with (fields, buttons, combo boxes by
    // their closed box, radio menus, browse lists) that lie over one another
    // by more than a control unit across and down, in pairs, each said as
    // "field cRgo_C4 at 110,70 84x9". Frames and texts lie behind them on
    // purpose and are left out; an edge shared by a unit or less (a combo box
    // placed in character units between the rows) leaves both in view.
    std::vector<std::string> overlaps() const;
    // The right edge (control units) up to which `c` may widen on its row:
    // short of the first control or text that starts to its right on that
    // row, of the frame it lies in and of the dialog's own edge, by a
    // control-unit gap (kRowGap); never less than its own right edge. A
    // combo box is widened to it where its longest item needs the room.
    double roomRight(const Control& c) const;
    static constexpr double kRowGap = 2;

    // ---- behaviour ----
    // The paint action (REFGET): runs every time the dialog is painted.
    void onPaint(Action a) { paint_ = std::move(a); }
    // Runs once when the dialog is shown, before the user can act.
    void onInit(Action a) { init_ = std::move(a); }
    // Shows the dialog modal and centred; returns when it is ended.
    void activate();
    // Ends the dialog (activate returns). `result` is kept for the caller.
    void end(int result = 0);
    bool active() const { return active_; }
    int result() const { return result_; }
    // Refreshes every edit field (REFGET).
    void refreshGets();
    // Runs the paint action (back ends, after a repaint).
    void painted();

    // ---- focus (the one arbiter for both back ends) ----
    Control* focused() const { return focus_; }
    // Moves the focus; the edit field being left commits its buffer and runs
    // its check (skipped when `skipCheck`), which may keep the focus; a field
    // whose when block fails cannot take it. Returns whether it moved.
    bool focusTo(Control* c, bool skipCheck = false);
    // To the next control that can take the focus (Tab, Enter in a field)
    // or the previous one (Shift+Tab). The field being left is checked and
    // saved first, and only then is the control that follows chosen, so that
    // a field its value enables is not skipped. False when it kept the focus.
    bool focusNext();
    bool focusPrev();
    // Whether the last attempt to leave a field was refused (back ends use
    // it to keep a button click from acting).
    bool leaveRefused() const { return refused_; }
    // Evaluates every when block and the enabled state (after any action).
    void updateEnabled();

    // For back ends.
    void attach(detail::Peer* p) { peer_ = p; }
    detail::Peer* peer() const { return peer_; }
    bool ended() const { return ended_; }

private:
    friend class Control;
    template <class T, class... A>
    T& add(A&&... a);
    bool focusStep(int dir);
    std::string title_;
    double height_, width_;
    std::vector<std::unique_ptr<Control>> controls_;
    Action paint_, init_;
    Control* focus_ = nullptr;
    bool active_ = false, ended_ = false, refused_ = false;
    int result_ = 0;
    detail::Peer* peer_ = nullptr;
};

// ---------------------------------------------------------------------------
// Message boxes and small windows

// Information box (caption default "Information").
void msgInfo(std::string_view text, std::string_view caption = {});
// Stop box (an error sign).
void msgStop(std::string_view text, std::string_view caption = {});
// Alert box (a warning sign).
void msgAlert(std::string_view text, std::string_view caption = {});
// Yes/No question; true for Yes.
bool msgYesNo(std::string_view text, std::string_view caption = {});
// Yes/No question whose default button is No (Enter answers No); true for
// Yes. For a question whose careless answer would write something wrong.
bool msgNoYes(std::string_view text, std::string_view caption = {});
// A beep.
void msgBeep();
// List window: shows the lines until the user closes it.
void msgList(const std::vector<std::string>& lines, std::string_view caption = {});

// Wait window: shown while the object lives ("Generando: ...", caption
// "Por Favor Espere").
class WaitWindow {
public:
    WaitWindow(std::string_view text, std::string_view caption = {});
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;
};

void setWaitCursor();
void setArrowCursor();

// The file-open dialog: mask such as "*.txt", title. Returns the chosen path
// (CP1252), or "" when cancelled.
std::string fileOpen(std::string_view mask, std::string_view title);

// ---------------------------------------------------------------------------
// Main frame, windows and timers

// The run's hidden main frame (never shown while the report runs).
class MainFrame {
public:
    MainFrame(std::string title, int top = 0, int left = 0, int bottom = 0, int right = 0);
    ~MainFrame();
    const std::string& title() const { return title_; }
    // Activates it minimised and closes it at once (its event loop ends).
    void activateMinimizedAndClose();

private:
    std::string title_;
};

class Timer;

// A plain top-level window with an event loop (the launcher's hidden window
// that owns its polling timer).
class Window {
public:
    explicit Window(std::string title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    const std::string& title() const { return title_; }
    // Activates it (minimised or hidden) and runs `onInit` once shown, then
    // the event loop (timers tick; the user acts on the open previews, see
    // PreviewWindow) until end() is called.
    void activate(bool minimized, Action onInit = {});
    void end();
    bool ended() const { return ended_; }
    void hide();

    // For back ends.
    std::vector<Timer*>& timers() { return timers_; }

private:
    std::string title_;
    bool ended_ = false;
    std::vector<Timer*> timers_;
};

// A repeating timer owned by a window; its action runs in the window's event
// loop every `intervalMs` after start().
class Timer {
public:
    Timer(Window& w, int intervalMs, Action a);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void start() { running_ = true; }
    void stop() { running_ = false; }
    bool running() const { return running_; }
    int interval() const { return interval_; }
    void fire() { if (action_) action_(); }

private:
    Window& w_;
    int interval_;
    Action action_;
    bool running_ = false;
};

// ---------------------------------------------------------------------------
// The printer: page-based printing on a virtual device

// Font of a print job. height < 0: the character height in points (the
// reports' -9); > 0: the cell height in points (treated alike). Faces that
// the reports use for fixed-width listings ("MS MINCHO", "COURIER NEW",
// "Courier") print in Liberation Mono, whose advance is exactly 0.6 em;
// "Arial" in Liberation Sans, "Times New Roman" in Liberation Serif.
struct Font {
    std::string face = "MS MINCHO";
    int height = -9;
    bool bold = false;
    bool underline = false;

    bool operator==(const Font&) const = default;
};

// Paper codes (the printer's paper numbers): 1 letter, 5 legal, 9 A4.
inline constexpr int kPaperLetter = 1;
inline constexpr int kPaperLegal = 5;
inline constexpr int kPaperA4 = 9;

// One print job. The kit records the pages on a virtual device of
// Printer::kDpi dots per inch whose printable area is the paper less 1/4 inch
// on every side; nHorzRes/nVertRes are that area in device pixels and Say
// positions are measured from its top-left corner. At end() the job goes to
// the preview (which prints it through the system's printers or to a PDF) or
// straight to the printer; headless, to files (see Script).
class Printer {
public:
    static constexpr int kDpi = 600;

    // PRINTBEGIN: document name, whether to show the printer dialog first,
    // whether to preview.
    Printer(std::string docName, bool userDialog = false, bool preview = true);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void setLandscape();
    void setPortrait();
    // SetPage: paper code (kPaperLegal ...).
    void setPage(int paperCode);

    int nVertRes() const;
    int nHorzRes() const;
    // Number of the current page (1-based; 0 before the first PAGEBEGIN).
    int nPage() const;

    // The character grid of the headless text dump (default 66 lines by 80
    // columns of the printable area): row = y / (nVertRes / lines), column =
    // x / (nHorzRes / columns). A listing on the 50-line grid says so.
    void setTextGrid(int lines, int columns);

    void pageBegin();
    // Text at device pixels (row = y, col = x of the text's top-left).
    void say(double row, double col, std::string_view text, const Font& font);
    void pageEnd();
    // PRINTEND: with preview, opens the preview and returns when it closes.
    void end();

    const std::string& docName() const;

    struct Job;  // the recorded pages (print.cpp)
    const Job& job() const { return *job_; }

private:
    std::unique_ptr<Job> job_;
    bool userDialog_, preview_;
    bool ended_ = false;
};

// PRINTERSETUP: the printer-setup dialog; the chosen printer serves the
// following jobs of the run.
void printerSetup();

// ---------------------------------------------------------------------------
// A preview that stays open beside the program's windows (not modal)

// The pages such a preview shows, drawn by their owner: a program that lays
// out its own pages (a print engine with bar codes, rules and frames) paints
// them itself, so the preview shows exactly what it prints.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int pageCount() const = 0;
    // Paper size in inches, as oriented.
    virtual double pageWidthIn() const = 0;
    virtual double pageHeightIn() const = 0;
    // Paints page `page` (0-based) with `p`, whose device has `dotsPerInch`
    // dots per inch and its origin at the paper's top-left corner.
    virtual void paint(QPainter& p, int page, double dotsPerInch) const = 0;
};

// The controls the preview offers (Qt back end).
struct PreviewOptions {
    bool navigation = true;  // first, previous, next, last page
    bool zoom = true;
    bool print = true;       // print through the system's printers
    bool printSetup = true;  // choose the printer first
    bool exportPdf = true;
    bool close = true;       // a close button (the window's own close box always closes it)
    // What the box says was not printed when "&Imprimir" finds no printer
    // (the pages of a label job are no listing).
    std::string notPrinted = "el listado no se imprimi\xF3";
};

namespace detail {
// What a back end attaches to an open preview.
class PreviewPeer {
public:
    virtual ~PreviewPeer() = default;
    // The program closes the preview.
    virtual void close() = 0;
};
}  // namespace detail

// A preview window: opened by the constructor, which returns at once; it
// stays open until the user closes it (or the program calls close()), and
// the program asks isOpen() to learn when that happened (a launcher's timer
// that waits for the user to be done with the preview).
//   - Qt: a real top-level window paging through the pages, with the
//     controls of the options.
//   - Headless: nothing is drawn and no file is written (the owner saves its
//     pages where it wants and names them in `savedAs`); the transcript
//     records "preview opened [title]: N page(s)" (with " -> " and the files
//     named in savedAs) and, when the script's "close-preview" line closes
//     it, "preview closed [title]". That line is played while a window's
//     event loop runs (kit::Window::activate), before its next timer tick.
class PreviewWindow {
public:
    PreviewWindow(std::string title, std::shared_ptr<const PageSource> pages, PreviewOptions options = {},
                  std::vector<std::string> savedAs = {});
    // Closes it when still open.
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    const std::string& title() const { return title_; }  // CP1252
    const PageSource& pages() const { return *pages_; }
    const PreviewOptions& options() const { return options_; }
    const std::vector<std::string>& savedAs() const { return savedAs_; }

    // Whether the user still has it open.
    bool isOpen() const { return open_; }
    // Page shown (1-based); 0 once closed.
    int pageShown() const { return open_ ? page_ : 0; }
    // The program closes it (nothing happens when it is closed already).
    void close();

    // For back ends: the user closed it; the user turned to page n (1-based).
    void closedByUser() { open_ = false; }
    void setPageShown(int n) { page_ = n; }

private:
    std::string title_;
    std::shared_ptr<const PageSource> pages_;
    PreviewOptions options_;
    std::vector<std::string> savedAs_;
    std::unique_ptr<detail::PreviewPeer> peer_;
    bool open_ = true;
    int page_ = 1;
};

// ---------------------------------------------------------------------------
// Programs, files and windows of the system

// Maps a path as the system writes it ("\VURUZORE\EXE\kvrlanza") to a local
// one. Default: backslashes become slashes. The runner core installs the
// data-store path rule.
void setPathMapper(std::function<std::string(std::string_view)> m);
std::string mapPath(std::string_view p);

// Shell "Open" of a file with the program the desktop associates with it
// (xdg-open), minimised where the desktop honours it. Headless: recorded in
// the transcript only. Returns whether it was handed to the desktop; when no
// program opened it, an information box tells the person which file it is
// and in which folder it lies.
bool shellOpen(std::string_view path, bool minimized = true);

// Starts a program from a command line with a normal window, not waiting
// (WinExec). The first word is the program (mapped by mapPath), the rest its
// arguments split at blanks. "Notepad <path>" opens the path in the desktop's
// text editor. Returns whether it started. A command line that begins with a
// blank names no program and starts nothing (false). A headless run starts the
// program headless with a session of its own: its script is
// REPORTES_CHILD_SCRIPT (none when unset) and its output folder
// REPORTES_CHILD_OUT, else <this run's output folder>/<program file name>;
// it runs as the run's child, and at its end the run waits for it (at most
// two minutes; not when its script is a pipe, which the run's driver feeds)
// and tells a failure in its transcript, naming the program's error.log.
// In real windows the program's window that had the keyboard gets it back
// when the program started ends, as it does when a box of its own closes.
bool startProgram(std::string_view commandLine);

// Starts a program and waits until it ends; returns its exit code (-1 when it
// did not start). "Notepad <path>": the path as it stands (blanks and all) in
// $VISUAL, $EDITOR or the desktop's text editor. Headless: an editor is
// recorded in the transcript and not run.
int runAndWait(std::string_view commandLine);

// Looks for a running program whose program file path contains `fileName`
// (compared in upper case) and, when it has a top-level window, restores and
// raises it. Returns whether such a program runs.
bool activateProgram(std::string_view fileName);

// ---------------------------------------------------------------------------
// The run-time error handler

struct ErrorReport {
    std::string description;             // multi-line report of the error
    // The lines of `description` that show a text with a caret under the
    // place of the error (xb::caretLines), "" when it has none: a box shows
    // them in a fixed-width font, so that the caret stands under its place.
    std::string caretLines;
    std::vector<std::string> callStack;  // innermost first
    bool canRetry = false;
    bool canDefault = false;
};

enum class ErrorChoice { Quit, Retry, Default };

// Writes "error.log" in the current folder (the error, the date and time and
// the call stack), shows it with "&Quit" and, where the report allows,
// "&Retry" or "&Default"; on "&Quit" ends the process with exit code 1.
// Returns the choice otherwise. Headless: the next script line may be
// "answer retry|default|quit"; without one the choice is Quit.
ErrorChoice handleError(const ErrorReport& r);

// The report of an exception (xb::Error: its report() and retry/default
// flags; others: what()), with the call stack as it stood at the throw.
ErrorReport reportOf(const std::exception& e);

// Runs `body`; an exception that escapes goes to handleError (only "&Quit"
// is offered: the body cannot be resumed). Returns normally when the body
// does.
void runGuarded(const std::function<void()>& body);

// One frame of the call stack reported by the handler: create one at the top
// of each report step ("INFVENC", "ACEPTAR", "INF"). The stack of the frames
// alive at a throw is kept for the report while the exception unwinds.
class CallFrame {
public:
    explicit CallFrame(std::string name);
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

private:
    int uncaught_;
};

// The frames alive now, innermost first.
std::vector<std::string> callStack();

}  // namespace kit
