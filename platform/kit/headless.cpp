// The headless back end: plays a script of what a user does, line by line,
// against the kit's model; saves print jobs as PDF and text dump; writes a
// transcript of boxes, beeps, shell opens and print jobs. The script's
// language is told to its users in docs/script.md: keep the two in step.
//
// SCRIPT (the file named by REPORTES_SCRIPT; read as the settings file and
// the report templates are: UTF-8 with a byte-order mark or without one, or
// code page 1252, converted to CP1252; lines end in LF or CR LF; at most
// 4 MB; a pipe is read as its writer feeds it, to its end, and the run waits
// for it; a folder or a device is refused naming it). One
// action per line; blank lines and lines starting with '#' are
// skipped. A text argument is the rest of the line, or a "quoted text" (with
// \" and \\) when it must keep blanks at its ends. Fields are named by their
// variable name (case-insensitive, "cRgo_I1"), by "#n" (the n-th edit field
// of the dialog) or by "@row,col" (their position in control units).
//
//   type FIELD TEXT      focus the field (the field being left runs its check)
//                        and type TEXT into it, replacing what it showed (a
//                        decimal typed into a field of whole numbers opens a
//                        box that the next line answers; the field keeps what
//                        it showed)
//   tab                  leave the focused field for the next control; a check
//                        that fails keeps the focus (written to the transcript)
//   press CAPTION        press a button: its caption as built ("&Aceptar"; the
//                        trailing blanks and, failing an exact match, the '&'
//                        and letter case may be left out) or "#id"
//   choose TARGET ITEM   choose in a combo box or radio menu (TARGET: its name,
//                        "#n" among the dialog's combos and radios, or "id:N";
//                        ITEM: the item's text or its 1-based number)
//   pick [N]             in the dialog's browse list: go to row N (1-based,
//                        from the top in the current order) and choose it;
//                        without N, choose the current row
//   search TEXT          type TEXT into the browse list (its key action runs
//                        for each character)
//   key NAME             a key to the browse list: up down left right pgup
//                        pgdn home end enter esc backspace
//   cancel               close the dialog as with Escape (no check runs)
//   answer WORD          answer the box being shown: yes, no, ok; for the
//                        error box quit, retry, default
//   file PATH            answer the file-open dialog ("file" alone: cancel)
//   close-preview        close the print preview being shown; a preview that
//                        stays open (kit::PreviewWindow) is closed by this
//                        line while a window's event loop runs, before its
//                        next timer tick (the latest opened first)
//   wait-file PATH       the user waits, before the next line is played,
//                        until a file (or anything) is at PATH (relative to
//                        the current folder), at most 120 seconds; written
//                        to the transcript before the wait ("waiting for
//                        file PATH"). For a test of two runs at once: one run
//                        stays where it is (a preview shown, its tables open)
//                        while another runs
//   expect-focus FIELD   fail unless the field has the focus
//   expect-enabled FIELD / expect-disabled FIELD
//   expect-text TARGET TEXT  fail unless the field, the text or label
//                        ("id:N" or "@row,col"), the combo box ("id:N") or the
//                        dialog's "title" shows TEXT (trailing blanks ignored)
//
// A line that the screen cannot take (no such field or button, a disabled
// field, a box that is not shown, a box shown where the script does not
// answer one, a script that ends while a dialog or box waits) throws
// kit::ScriptError naming the line. Without a script, the first dialog or box
// that needs the user ends the run with an error saying that a script is
// needed.
//
// OUTPUT (folder REPORTES_OUT, default the current folder, created if
// missing):
//   transcript.txt            started anew by each run: every box (kind,
//                             caption, text), answer, beep, wait window,
//                             dialog opened/closed (with any two of its
//                             controls that lie over each other: "controls
//                             overlap: ..."), print job, shell open,
//                             program start, error, a program it started
//                             that did not end well ("program failed: ...",
//                             naming its error.log; said on standard error
//                             too). A text of several
//                             lines goes on in lines indented by two blanks.
//                             A preview that stays open writes no file:
//                             "preview opened [title]: N page(s) -> <the
//                             files its owner saved>", "preview closed [title]".
//   <title>_<NNN>.pdf / .txt  each print job: the job title sanitized
//                             (letters, digits and '-', other runs -> '_')
//                             and the job's number in the run, 001, 002 ...;
//                             the PDF of the pages and their text dump on the
//                             character grid (UTF-8; "--- page N ---" heads).
#include <QCoreApplication>
#include <QGuiApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/kit/backend.h"
#include "platform/kit/printjob.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/files.h"
#include "platform/xbase/wholefile.h"

namespace kit::detail {

namespace {

struct Line {
    int number = 0;
    std::string verb;
    std::string rest;  // CP1252
    std::string raw;   // the whole line (CP1252), for messages
};

std::string trimmed(std::string s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string stripAmp(std::string s) {
    std::string o;
    for (char c : s)
        if (c != '&') o += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return trimmed(o);
}

std::string trimEnd(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A text argument: "quoted" or as it stands.
std::string textArg(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        std::string o;
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            if (s[i] == '\\' && i + 2 < s.size()) {
                o += s[++i];
            } else {
                o += s[i];
            }
        }
        return o;
    }
    return s;
}

// First word and the rest.
std::pair<std::string, std::string> firstWord(const std::string& s) {
    size_t sp = s.find(' ');
    if (sp == std::string::npos) return {s, {}};
    std::string rest = s.substr(sp + 1);
    return {s.substr(0, sp), rest};
}

// Longest script read: a script is what a person does in one run, some
// dozens of lines (the longest of the tests is a few KB); a file of more is
// not one, and is refused before it takes the run's memory.
constexpr std::size_t kMaxScriptBytes = 4u << 20;

const char* kVerbs[] = {"type", "tab", "press", "choose", "pick", "search", "key", "cancel", "answer",
                        "file", "close-preview", "wait-file", "expect-focus", "expect-enabled",
                        "expect-disabled", "expect-text"};

// Longest wait of a "wait-file" line.
constexpr auto kFileWait = std::chrono::seconds(120);

class Headless final : public Backend {
public:
    Headless(int& argc, char** argv) {
        if (!QCoreApplication::instance()) {
            // PDFs are rendered with Qt's offscreen platform (no display).
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }
        // The run's output folder, made as every back end makes it.
        out_ = xb::outputFolder();
        (void)xb::makeOutputFolder();  // a folder that cannot be made fails the first write, naming it
        openTranscript();
        const char* script = std::getenv("REPORTES_SCRIPT");
        if (script && *script) {
            // A script that cannot be read or parsed is reported when the
            // screen first asks for it (inside the run's error handling).
            try {
                load(script);
            } catch (const ScriptError& e) {
                loadError_ = e.what();
            }
        }
    }

    ~Headless() override {
        if (transcript_) std::fclose(transcript_);
    }

    BackendKind kind() const override { return BackendKind::Headless; }

    // The transcript, opened as every output is (never waiting on a pipe in
    // its place); one that cannot be written is told when the screen first
    // asks for the script, as a script that cannot be read is.
    void openTranscript() {
        const std::string path = (out_ / "transcript.txt").string();
        int fd = -1;
        const xb::ReadStatus st = xb::openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, fd);
        if (st.ok()) transcript_ = ::fdopen(fd, "wb");
        if (!transcript_) {
            if (fd >= 0) ::close(fd);
            const int e = st.ok() ? errno : st.error;
            loadError_ = xb::outputNotWritten({}, path, e, xb::writeCause(path, e), xb::earlierKept(path, "archivo")) + ".";
        }
    }

    // ---- script ----
    void load(const std::string& path) {
        haveScript_ = true;
        scriptName_ = path;
        std::string text;
        // A pipe is the driver's own channel (it feeds the steps when it
        // chooses; the run waits for it): taken as well.
        const xb::ReadStatus read = xb::readWholeFileOrPipe(path, kMaxScriptBytes, text);
        if (!read.ok())
            throw ScriptError("no se puede leer el guion " + xb::cp::hostTo1252(path) + " (" + scriptVariable() +
                              "): " + read.problem + "; ponga en " + scriptVariable() +
                              " un archivo de texto con las acciones del usuario, una por l\xEDnea (de hasta " +
                              std::to_string(kMaxScriptBytes >> 20) + " MB)");
        // Saved by an editor as UTF-8 (Notepad puts a byte-order mark first),
        // or in code page 1252: told apart as the settings file is.
        std::istringstream in(xb::cp::handTextTo1252(text));
        std::string raw;
        int n = 0;
        while (std::getline(in, raw)) {
            ++n;
            std::string t = trimmed(raw);
            if (t.empty() || t[0] == '#') continue;
            Line l;
            l.number = n;
            l.raw = t;
            auto [verb, rest] = firstWord(t);
            l.verb = lower(verb);
            l.rest = trimmed(rest);
            bool known = false;
            for (const char* v : kVerbs) known |= l.verb == v;
            if (!known) {
                std::string verbs;
                for (const char* v : kVerbs) verbs += (verbs.empty() ? "" : ", ") + std::string(v);
                throw ScriptError(where(l) + "acci\xF3n desconocida \"" + verb + "\" (las acciones son " + verbs + ")");
            }
            lines_.push_back(std::move(l));
        }
    }

    std::string where(const Line& l) const {
        // The script's name is UTF-8, its lines and the message code page 1252.
        return "guion " + xb::cp::hostTo1252(scriptName_) + " l\xEDnea " + std::to_string(l.number) + " (" + l.raw +
               "): ";
    }

    // The variable that names this run's script: a program started by a
    // headless run takes its script from that run's REPORTES_CHILD_SCRIPT.
    static std::string scriptVariable() {
        const char* parent = std::getenv("REPORTES_STARTED_BY");
        return parent && *parent ? "REPORTES_CHILD_SCRIPT" : "REPORTES_SCRIPT";
    }

    // The next line, or an error saying what was waiting for it.
    Line next(const std::string& waiting) {
        checkTranscript();
        if (!loadError_.empty()) throw ScriptError(loadError_);
        if (!haveScript_) {
            // A program started by a headless run takes its script from that
            // run's REPORTES_CHILD_SCRIPT.
            const char* parent = std::getenv("REPORTES_STARTED_BY");
            const std::string how =
                parent && *parent ? "ponga en REPORTES_CHILD_SCRIPT, para la ejecuci\xF3n de " +
                                        xb::cp::hostTo1252(parent) +
                                        " que inicia este programa, un archivo con las acciones del usuario"
                                  : "ponga en REPORTES_SCRIPT un archivo con las acciones del usuario, o ejecute el "
                                    "programa en una sesi\xF3n con pantalla";
            throw ScriptError("hace falta un guion: " + waiting + " espera al usuario y no se dio ning\xFAn guion (" +
                              how + ")");
        }
        while (pos_ < lines_.size() && lines_[pos_].verb == "wait-file") waitForFile(lines_[pos_++]);
        if (pos_ >= lines_.size())
            throw ScriptError("el guion " + xb::cp::hostTo1252(scriptName_) + " termin\xF3 mientras " + waiting +
                              " espera al usuario: a\xF1" "ada al guion la l\xEDnea que le responde");
        return lines_[pos_++];
    }
    // A "wait-file" line: until something is at its path, bounded.
    void waitForFile(const Line& l) {
        if (l.rest.empty()) throw ScriptError(where(l) + "falta la ruta del archivo que se espera");
        const std::string path = xb::cp::cp1252ToUtf8(l.rest);
        note("waiting for file " + l.rest);
        const auto until = std::chrono::steady_clock::now() + kFileWait;
        std::error_code ec;
        while (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            if (std::chrono::steady_clock::now() >= until)
                throw ScriptError(where(l) + "el archivo no apareci\xF3 en " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kFileWait).count()) +
                                  " segundos");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        note("file there: " + l.rest);
    }
    const Line* peek() const { return pos_ < lines_.size() ? &lines_[pos_] : nullptr; }

    // Every line reaches the transcript or the run is told: a line that
    // cannot be written (a full disk) is kept as the transcript's failure,
    // and the run ends with an error naming the file at its next step
    // (never from here: a note may be written while a window closes).
    void note(const std::string& s) override {
        if (!transcript_ || transcriptError_) return;
        const std::string line = xb::cp::cp1252ToUtf8(s) + "\n";
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), transcript_) != line.size() || std::fflush(transcript_) != 0)
            transcriptError_ = errno ? errno : EIO;
    }
    // Throws the transcript's failure, once.
    void checkTranscript() {
        if (!transcriptError_ || transcriptTold_) return;
        transcriptTold_ = true;
        throw KitError(transcriptNotWritten());
    }
    // The transcript's failure in the words of every output; what it holds
    // up to the line that did not fit stays in it.
    std::string transcriptNotWritten() const {
        return xb::outputNotWritten({}, (out_ / "transcript.txt").string(), transcriptError_,
                                    xb::writeCause(transcriptError_),
                                    "el registro de esta ejecuci\xF3n qued\xF3 cortado en la \xFAltima l\xEDnea que "
                                    "cupo") +
               ".";
    }

    // ---- dialogs ----
    Get& field(Dialog& d, const Line& l, const std::string& target) {
        Get* g = nullptr;
        auto gets = d.gets();
        if (!target.empty() && target[0] == '#') {
            size_t n = static_cast<size_t>(std::atoi(target.c_str() + 1));
            if (n >= 1 && n <= gets.size()) g = gets[n - 1];
        } else if (!target.empty() && target[0] == '@') {
            double r = 0, c = 0;
            if (std::sscanf(target.c_str() + 1, "%lf,%lf", &r, &c) == 2)
                for (Get* x : gets)
                    if (x->row() == r && x->col() == c) g = x;
        } else {
            g = d.findGet(target);
        }
        if (!g) {
            std::string names;
            for (Get* x : gets) names += (names.empty() ? "" : ", ") + (x->name().empty() ? "(sin nombre)" : x->name());
            throw ScriptError(where(l) + "el di\xE1logo \"" + d.title() + "\" no tiene el campo " + target +
                              " (campos: " + names + ")");
        }
        return *g;
    }

    std::string focusName(Dialog& d) {
        Control* f = d.focused();
        if (!f) return "(ninguno)";
        if (f->kind() == ControlKind::Get) return static_cast<Get*>(f)->name();
        if (f->kind() == ControlKind::Button) return static_cast<Button*>(f)->caption();
        return "otro control";
    }

    Button& button(Dialog& d, const Line& l, const std::string& cap) {
        std::vector<Button*> all;
        for (auto& c : d.controls())
            if (c->kind() == ControlKind::Button) all.push_back(static_cast<Button*>(c.get()));
        if (!cap.empty() && cap[0] == '#')
            if (Control* c = d.find(std::atoi(cap.c_str() + 1)); c && c->kind() == ControlKind::Button)
                return *static_cast<Button*>(c);
        // The first built lies on top: the first match wins.
        for (Button* b : all)
            if (trimEnd(b->caption()) == trimEnd(cap)) return *b;
        for (Button* b : all)
            if (stripAmp(b->caption()) == stripAmp(cap)) return *b;
        std::string names;
        for (Button* b : all) names += (names.empty() ? "\"" : ", \"") + b->caption() + "\"";
        throw ScriptError(where(l) + "el di\xE1logo \"" + d.title() + "\" no tiene el bot\xF3n \"" + cap +
                          "\" (botones: " + names + ")");
    }

    Control& chooser(Dialog& d, const Line& l, const std::string& target) {
        std::vector<Control*> all;
        for (auto& c : d.controls())
            if (c->kind() == ControlKind::Combo || c->kind() == ControlKind::Radio) all.push_back(c.get());
        if (target.rfind("id:", 0) == 0)
            if (Control* c = d.find(std::atoi(target.c_str() + 3)))
                if (c->kind() == ControlKind::Combo || c->kind() == ControlKind::Radio) return *c;
        if (!target.empty() && target[0] == '#') {
            size_t n = static_cast<size_t>(std::atoi(target.c_str() + 1));
            if (n >= 1 && n <= all.size()) return *all[n - 1];
        }
        for (Control* c : all) {
            const std::string& nm = c->kind() == ControlKind::Combo ? static_cast<Combo*>(c)->name()
                                                                    : static_cast<Radio*>(c)->name();
            if (!nm.empty() && lower(nm) == lower(target)) return *c;
        }
        // Name every option list the dialog has, as the buttons are named.
        std::string lists;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string& nm = all[i]->kind() == ControlKind::Combo ? static_cast<Combo*>(all[i])->name()
                                                                         : static_cast<Radio*>(all[i])->name();
            lists += (lists.empty() ? "#" : ", #") + std::to_string(i + 1);
            if (!nm.empty()) lists += " " + nm;
            if (all[i]->id()) lists += " id:" + std::to_string(all[i]->id());
        }
        throw ScriptError(where(l) + "el di\xE1logo \"" + d.title() + "\" no tiene la lista de opciones " + target +
                          " (listas: " + (lists.empty() ? std::string("ninguna") : lists) + ")");
    }

    Browse& browse(Dialog& d, const Line& l) {
        if (d.focused() && d.focused()->kind() == ControlKind::Browse) return *static_cast<Browse*>(d.focused());
        for (auto& c : d.controls())
            if (c->kind() == ControlKind::Browse) return *static_cast<Browse*>(c.get());
        throw ScriptError(where(l) + "el di\xE1logo \"" + d.title() + "\" no tiene lista de registros");
    }

    std::string rowText(Browse& b) {
        if (!b.source() || b.source()->empty()) return "(empty list)";
        std::string s;
        for (auto& c : b.source()->columns()) s += (s.empty() ? "" : " | ") + trimEnd(c);
        return s;
    }

    // "<the control> est\xE1 inhabilitado" in words.
    static std::string disabledText(Control* c) {
        if (!c) return "el control est\xE1 inhabilitado";
        switch (c->kind()) {
        case ControlKind::Get: return "el campo " + static_cast<Get*>(c)->name() + " est\xE1 inhabilitado";
        case ControlKind::Button: return "el bot\xF3n \"" + static_cast<Button*>(c)->caption() + "\" est\xE1 inhabilitado";
        case ControlKind::Browse: return "la lista de registros est\xE1 inhabilitada";
        default: return "el control est\xE1 inhabilitado";
        }
    }

    void leaveOrFail(Dialog& d, Control* target, const Line& l, bool skipCheck = false) {
        std::string from = focusName(d);
        if (!d.focusTo(target, skipCheck)) {
            if (d.leaveRefused())
                throw ScriptError(where(l) + "el foco se queda en el campo " + from +
                                  " (su validaci\xF3n rechaza el valor \"" +
                                  static_cast<Get*>(d.focused())->text() + "\")");
            throw ScriptError(where(l) + disabledText(target));
        }
    }

    void play(Dialog& d, const Line& l) {
        const std::string& v = l.verb;
        if (v == "type") {
            auto [target, text] = firstWord(l.rest);
            Get& g = field(d, l, target);
            leaveOrFail(d, &g, l);
            std::string t = textArg(text);
            // A decimal typed into a field of whole numbers was refused with
            // a box (answered by the next line): the field keeps its value.
            if (!g.type(t) && !g.picture().refusesDecimal(t))
                throw ScriptError(where(l) + "el campo " + target + " no acepta \"" + t + "\" (m\xE1scara \"" +
                                  g.picture().source() + "\", " + std::to_string(g.picture().width()) +
                                  " caracteres)");
            if (!g.bufferValid())
                throw ScriptError(where(l) + "el campo " + target + ": \"" + g.text() + "\" no es " +
                                  (g.picture().kind() == Picture::Kind::Date ? "una fecha v\xE1lida (dd/mm/aaaa)"
                                                                             : "un valor v\xE1lido"));
        } else if (v == "tab") {
            std::string from = focusName(d);
            if (!d.focusNext()) note("focus kept in " + from);
        } else if (v == "press") {
            Button& b = button(d, l, textArg(l.rest));
            if (!b.enabled()) throw ScriptError(where(l) + disabledText(&b));
            if (d.focused() != &b) leaveOrFail(d, &b, l, b.isCancel());
            note("press " + b.caption());
            b.press();
        } else if (v == "choose") {
            auto [target, item] = firstWord(l.rest);
            item = textArg(item);
            Control& c = chooser(d, l, target);
            if (!c.enabled()) throw ScriptError(where(l) + "la lista de opciones " + target + " est\xE1 inhabilitada");
            leaveOrFail(d, &c, l);
            const auto& items = c.kind() == ControlKind::Combo ? static_cast<Combo&>(c).items()
                                                               : static_cast<Radio&>(c).items();
            int idx = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (trimEnd(items[i]) == trimEnd(item) || stripAmp(items[i]) == stripAmp(item)) idx = static_cast<int>(i);
            if (idx < 0 && !item.empty() && std::all_of(item.begin(), item.end(), ::isdigit)) idx = std::atoi(item.c_str()) - 1;
            if (idx < 0 || idx >= static_cast<int>(items.size()))
            {
                std::string opts;
                for (size_t i = 0; i < items.size(); ++i)
                    opts += (opts.empty() ? "" : ", ") + std::to_string(i + 1) + " \"" + trimEnd(items[i]) + "\"";
                throw ScriptError(where(l) + "la lista de opciones " + target + " no tiene la opci\xF3n \"" + item +
                                  "\" (opciones: " + opts + ")");
            }
            if (c.kind() == ControlKind::Combo)
                static_cast<Combo&>(c).choose(idx);
            else
                static_cast<Radio&>(c).choose(idx + 1);
        } else if (v == "pick") {
            Browse& b = browse(d, l);
            if (!b.enabled()) throw ScriptError(where(l) + disabledText(&b));
            leaveOrFail(d, &b, l);
            if (!b.source() || b.source()->empty()) throw ScriptError(where(l) + "la lista de registros est\xE1 vac\xED" "a");
            if (!l.rest.empty()) {
                long n = std::atol(l.rest.c_str());
                if (n < 1) throw ScriptError(where(l) + "las filas se cuentan desde 1");
                b.top();
                long m = b.move(n - 1);
                if (m != n - 1)
                    throw ScriptError(where(l) + "la lista de registros tiene solo " + std::to_string(m + 1) + " filas");
            }
            if (!b.canChoose()) throw ScriptError(where(l) + "la lista de registros no permite elegir una fila");
            note("pick: " + rowText(b));
            b.chooseCurrent();
        } else if (v == "search") {
            Browse& b = browse(d, l);
            leaveOrFail(d, &b, l);
            for (char c : textArg(l.rest)) b.key(static_cast<unsigned char>(c));
            note("search \"" + textArg(l.rest) + "\": " + rowText(b));
        } else if (v == "key") {
            static const std::pair<const char*, int> keys[] = {
                {"up", kKeyUp},       {"down", kKeyDown},         {"left", kKeyLeft},   {"right", kKeyRight},
                {"pgup", kKeyPageUp}, {"pgdn", kKeyPageDown},     {"home", kKeyHome},   {"end", kKeyEnd},
                {"enter", kKeyEnter}, {"esc", kKeyEscape},        {"backspace", kKeyBackspace}};
            int k = 0;
            for (auto& [n, code] : keys)
                if (lower(l.rest) == n) k = code;
            if (!k) {
                std::string names;
                for (auto& [n, code] : keys) names += (names.empty() ? "" : ", ") + std::string(n);
                throw ScriptError(where(l) + "tecla desconocida \"" + l.rest + "\" (las teclas son " + names + ")");
            }
            Browse& b = browse(d, l);
            leaveOrFail(d, &b, l);
            b.key(k);
        } else if (v == "cancel") {
            note("cancel");
            d.end(0);
        } else if (v == "expect-focus") {
            Get& g = field(d, l, l.rest);
            if (d.focused() != &g)
                throw ScriptError(where(l) + "el foco est\xE1 en " + focusName(d) + ", no en " + l.rest);
        } else if (v == "expect-enabled" || v == "expect-disabled") {
            Get& g = field(d, l, l.rest);
            bool want = v == "expect-enabled";
            if (g.enabled() != want)
                throw ScriptError(where(l) + "el campo " + l.rest + " est\xE1 " + (g.enabled() ? "habilitado" : "inhabilitado"));
        } else if (v == "expect-text") {
            auto [target, text] = firstWord(l.rest);
            text = textArg(text);
            std::string shown;
            if (target.rfind("id:", 0) == 0) {
                Control* c = d.find(std::atoi(target.c_str() + 3));
                if (!c) throw ScriptError(where(l) + "no hay ning\xFAn control con " + target);
                if (c->kind() == ControlKind::Say) shown = static_cast<Say*>(c)->text();
                else if (c->kind() == ControlKind::Combo) shown = static_cast<Combo*>(c)->currentText();
                else if (c->kind() == ControlKind::Get) shown = static_cast<Get*>(c)->text();
            } else if (target == "title") {
                shown = d.title();
            } else if (target[0] == '@') {
                double r = -1, cc = -1;
                std::sscanf(target.c_str() + 1, "%lf,%lf", &r, &cc);
                Control* hit = nullptr;
                for (auto& x : d.controls())
                    if (x->row() == r && x->col() == cc &&
                        (x->kind() == ControlKind::Say || x->kind() == ControlKind::Get))
                        hit = x.get();
                if (!hit) throw ScriptError(where(l) + "no hay texto ni campo en " + target);
                shown = hit->kind() == ControlKind::Say ? static_cast<Say*>(hit)->text() : static_cast<Get*>(hit)->text();
            } else {
                shown = field(d, l, target).text();
            }
            if (trimEnd(shown) != trimEnd(text))
                throw ScriptError(where(l) + target + " muestra \"" + shown + "\"");
        } else if (v == "close-preview" && !previews_.empty()) {
            closeLatestPreview();
        } else {
            throw ScriptError(where(l) + "no se muestra ning\xFAn mensaje ni vista previa; espera el di\xE1logo \"" +
                              d.title() + "\"");
        }
    }

    void runDialog(Dialog& d) override {
        note("dialog opened: " + d.title());
        for (const std::string& o : d.overlaps()) note("controls overlap: " + o);
        d.painted();
        while (!d.ended()) {
            Line l = next("el di\xE1logo \"" + d.title() + "\"");
            play(d, l);
            if (!d.ended()) d.painted();
        }
        note("dialog closed: " + d.title());
    }
    void endDialog(Dialog&) override {}

    // ---- boxes ----
    static const char* kindName(BoxKind k) {
        switch (k) {
        case BoxKind::Info: return "info";
        case BoxKind::Stop: return "stop";
        case BoxKind::Alert: return "alert";
        case BoxKind::YesNo: return "yesno";
        case BoxKind::NoYes: return "noyes";
        case BoxKind::List: return "list";
        }
        return "box";
    }

    // "a" or "an" before a box's kind ("an alert box", "a stop box").

    // A text of several lines as the transcript holds it: its first line
    // where it stands, each further line on a line of its own indented by
    // two blanks (blank lines left out), so that every line of the
    // transcript that is not indented begins an event.
    static std::string indented(std::string_view t) {
        std::string s;
        std::size_t from = 0;
        bool first = true;
        while (from <= t.size()) {
            std::size_t end = t.find_first_of("\r\n", from);
            if (end == std::string_view::npos) end = t.size();
            std::string_view line = t.substr(from, end - from);
            if (first || line.find_first_not_of(' ') != std::string_view::npos) {
                if (!first) s += "\n  ";
                s += line;
            }
            first = false;
            if (end < t.size() && t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') ++end;
            from = end + 1;
        }
        return s;
    }

    // A text of several lines quoted inside a message of one line: its
    // lines joined by a blank.
    static std::string oneLine(std::string_view t) {
        std::string s;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
            s += t[i] == '\n' || t[i] == '\r' ? ' ' : t[i];
        }
        return s;
    }

    bool box(BoxKind k, std::string_view text, std::string_view caption,
             const std::vector<std::string>& lines) override {
        std::string body(text);
        if (k == BoxKind::List)
            for (size_t i = 0; i < lines.size(); ++i) body += (i ? "\n" : "") + lines[i];
        note(std::string("box ") + kindName(k) + " [" + std::string(caption) + "]: " + indented(body));
        Line l = next(std::string("el mensaje ") + kindName(k) + " \"" + oneLine(body) + "\"");
        if (l.verb != "answer")
            throw ScriptError(where(l) + "se muestra el mensaje " + kindName(k) + " (\"" + oneLine(body) +
                              "\") y espera una l\xEDnea answer");
        std::string a = lower(l.rest);
        if (k == BoxKind::YesNo || k == BoxKind::NoYes) {
            if (a != "yes" && a != "no") throw ScriptError(where(l) + "el mensaje de s\xED o no se responde con answer yes o answer no");
            note("answer " + a);
            return a == "yes";
        }
        if (a != "ok")
            throw ScriptError(where(l) + "el mensaje " + std::string(kindName(k)) + " se responde con answer ok");
        note("answer ok");
        return true;
    }
    void beep() override { note("beep"); }
    void waitShow(std::string_view text, std::string_view caption) override {
        note("wait window [" + std::string(caption) + "]: " + indented(text));
    }
    void waitHide() override {}
    void cursor(bool) override {}
    std::string fileOpen(std::string_view mask, std::string_view title) override {
        note("file dialog [" + std::string(title) + "] " + std::string(mask));
        Line l = next("el di\xE1logo de archivo \"" + std::string(title) + "\"");
        if (l.verb != "file")
            throw ScriptError(where(l) + "se muestra el di\xE1logo de archivo y espera una l\xEDnea \"file RUTA\"");
        std::string p = textArg(l.rest);
        note("file: " + p);
        return p;
    }

    // ---- windows ----
    void frameClose(const std::string& title) override { note("frame closed: " + title); }
    // The window's event loop: its timers tick; between ticks the user
    // closes the previews that stay open, one a tick, with the script's
    // "close-preview" lines (the program sees each one open for a tick).
    void runWindow(Window& w, bool, const Action& onInit) override {
        if (onInit) onInit();
        while (!w.ended()) {
            int interval = 0;
            for (Timer* t : w.timers())
                if (t->running() && (interval == 0 || t->interval() < interval)) interval = t->interval();
            if (interval == 0 && previews_.empty())
                throw KitError("window \"" + w.title() + "\" waits for an event and has no running timer");
            if (interval > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(interval));
                auto timers = w.timers();  // a tick may stop or delete timers
                for (Timer* t : timers)
                    if (!w.ended() && t->running()) t->fire();
            }
            if (!w.ended() && !previews_.empty()) {
                PreviewWindow& p = *previews_.back();
                Line l = next("la vista previa \"" + p.title() + "\"");
                if (l.verb != "close-preview")
                    throw ScriptError(where(l) + "se muestra la vista previa \"" + p.title() +
                                      "\" y espera una l\xEDnea close-preview");
                closeLatestPreview();
            }
        }
    }

    // ---- previews that stay open ----
    class PreviewPeer final : public detail::PreviewPeer {
    public:
        PreviewPeer(Headless& h, PreviewWindow& w) : h_(h), w_(w) { h_.previews_.push_back(&w_); }
        ~PreviewPeer() override { forget(); }
        void close() override {
            if (forget()) h_.note("preview closed by the program [" + w_.title() + "]");
        }
        // Takes it off the list of open previews; false when it was not on it.
        bool forget() {
            if (!haveBackend()) return false;  // the session has ended
            auto& v = h_.previews_;
            auto it = std::find(v.begin(), v.end(), &w_);
            if (it == v.end()) return false;
            v.erase(it);
            return true;
        }

    private:
        Headless& h_;
        PreviewWindow& w_;
    };

    std::unique_ptr<detail::PreviewPeer> openPreview(PreviewWindow& w) override {
        std::string files;
        for (const auto& f : w.savedAs())
            files += (files.empty() ? " -> " : ", ") + std::filesystem::path(f).filename().string();
        note("preview opened [" + w.title() + "]: " + std::to_string(w.pages().pageCount()) + " page(s)" + files);
        return std::make_unique<PreviewPeer>(*this, w);
    }

    void closeLatestPreview() {
        PreviewWindow* p = previews_.back();
        previews_.pop_back();
        p->closedByUser();
        note("preview closed [" + p->title() + "]");
    }
    void endWindow(Window&) override {}

    // ---- printing ----
    bool printDialog(PrintJob& job) override {
        note("printer dialog: " + job.title);
        return true;
    }
    void finishJob(PrintJob& job, bool preview) override {
        char seq[16];
        std::snprintf(seq, sizeof seq, "%03d", ++jobs_);
        std::string base = sanitizeName(job.title) + "_" + seq;
        std::string err;
        const KeepPageBuffers keep;
        checkTranscript();
        // The PDF and its text dump are one output: each is written beside
        // its file and finished, and only when both are whole are both put
        // in place, so that a full disk never leaves a new PDF beside an
        // old dump.
        const std::string pdfPath = (out_ / (base + ".pdf")).string();
        const std::string dumpPath = (out_ / (base + ".txt")).string();
        // Told as every output is: the file and its folder, the cause, the
        // room left, what stays of an earlier listing of that name (neither
        // of its two files is replaced) and what to do.
        const auto notWritten = [&](const char* kind, const std::string& path, int e, const std::string& cause) {
            std::error_code ec;
            const bool earlier = std::filesystem::exists(pdfPath, ec) || std::filesystem::exists(dumpPath, ec);
            return KitError(xb::outputNotWritten(kind, path, e ? e : EIO, cause,
                                                 earlier ? "el listado que ya hab\xED" "a con ese nombre (su PDF y su "
                                                           "texto) qued\xF3 como estaba"
                                                         : "no qued\xF3 ning\xFAn listado con ese nombre") +
                            ".");
        };
        xb::WholeFile pdf(pdfPath);
        if (!writePdf(job, pdf, &err)) throw notWritten("PDF", pdfPath, pdf.error(), pdf.cause());
        // Page by page into the file: the dump of a long job is never whole
        // in memory.
        xb::WholeFile dump(dumpPath);
        if (!dump.ok()) throw notWritten("de texto", dumpPath, dump.error(), dump.cause());
        for (std::size_t p = 0; p < job.pages.size() && dump.ok(); ++p) dump.write(textDumpPage(job, p));
        if (dump.finish() != 0) throw notWritten("de texto", dumpPath, dump.error(), dump.cause());
        if (const int e = pdf.commit()) throw notWritten("PDF", pdfPath, e, xb::writeCause(e));
        if (const int e = dump.commit()) throw notWritten("de texto", dumpPath, e, xb::writeCause(e));
        note("print job [" + job.title + "]: " + std::to_string(job.pages.size()) + " page(s) -> " + base +
             ".pdf, " + base + ".txt" + (preview ? " (preview)" : ""));
        if (!preview) return;
        Line l = next("la vista previa de \"" + job.title + "\"");
        if (l.verb != "close-preview")
            throw ScriptError(where(l) + "se muestra la vista previa de \"" + job.title +
                              "\" y espera una l\xEDnea close-preview");
        note("preview closed");
    }
    void printerSetup() override { note("printer setup"); }

    // ---- system ----
    bool shellOpen(const std::string& path, bool minimized) override {
        note("shell open: " + xb::cp::hostTo1252(path) + (minimized ? " (minimised)" : ""));
        return true;
    }
    int editAndWait(const std::string& path) override {
        note("editor: " + xb::cp::hostTo1252(path));
        return 0;
    }
    ErrorChoice errorBox(const ErrorReport& r, const std::string& text) override {
        note("error: " + indented(text));
        const Line* l = peek();
        if (l && l->verb == "answer") {
            std::string a = lower(l->rest);
            if ((a == "retry" && r.canRetry) || (a == "default" && r.canDefault) || a == "quit") {
                ++pos_;
                note("answer " + a);
                return a == "retry" ? ErrorChoice::Retry : a == "default" ? ErrorChoice::Default : ErrorChoice::Quit;
            }
        }
        return ErrorChoice::Quit;
    }
    bool asksWhereItFails() override {
        const Line* l = peek();
        return l && l->verb == "answer";
    }
    void beforeExit() override {
        if (transcript_ && !transcriptError_ && std::fflush(transcript_) != 0) transcriptError_ = errno ? errno : EIO;
        if (transcriptError_ && !transcriptTold_)
            std::cerr << xb::cp::cp1252ToUtf8(transcriptNotWritten()) << "\n";
    }

    void startedChild(long long pid, const std::string& what, const std::string& out, const std::string& script,
                      const std::string& folder) override {
        children_.push_back({static_cast<pid_t>(pid), what, out, script, folder,
                             std::filesystem::file_time_type::clock::now()});
    }

    // A program this run started (the label job's kvrlanza) that ended with
    // a failure is told in the transcript and on standard error, naming its
    // error.log: nobody would hear of it otherwise (in windows its own box
    // tells the person). Each is waited for at most kChildWait; one whose
    // script is a pipe is fed by whoever drives the run, when that one
    // chooses, and is left to run on its own.
    void tellChildren() {
        for (const Child& c : children_) {
            struct stat st {};
            if (!c.script.empty() && ::stat(c.script.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) continue;
            int status = 0;
            pid_t r = 0;
            const auto until = std::chrono::steady_clock::now() + kChildWait;
            while ((r = ::waitpid(c.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (r < 0) continue;  // reaped elsewhere: nothing to learn
            const std::string transcript = xb::cp::hostTo1252((std::filesystem::path(c.out) / "transcript.txt").string());
            if (r == 0) {
                note("program still running: " + c.what + " (after " + std::to_string(kChildWait.count()) +
                     " s; what it does goes to " + transcript + ")");
                continue;
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
            const std::string how = WIFEXITED(status) ? "con estado " + std::to_string(WEXITSTATUS(status))
                                                      : "por la se\xF1" "al " + std::to_string(WTERMSIG(status));
            // Its error.log when it wrote one (in its current folder, this
            // run's), else what it did.
            const std::filesystem::path log = std::filesystem::path(c.folder) / "error.log";
            std::error_code ec;
            const bool wroteLog = std::filesystem::exists(log, ec) &&
                                  std::filesystem::last_write_time(log, ec) >= c.started - std::chrono::seconds(2);
            const std::string said =
                "El programa " + c.what + ", que este reporte inici\xF3, no termin\xF3 su trabajo (acab\xF3 " + how +
                "): " +
                (wroteLog ? "el error est\xE1 explicado en " + xb::cp::hostTo1252(log.string()) + " (lo que hizo, en " +
                                transcript + ")"
                          : "lo que hizo est\xE1 en " + transcript) +
                "; corr\xEDjalo y pida el trabajo de nuevo";
            note("program failed: " + said);
            std::cerr << xb::cp::cp1252ToUtf8("reportes: " + said) << ".\n";
        }
        children_.clear();
    }

    void finish() override {
        tellChildren();
        checkTranscript();
        if (!loadError_.empty()) throw ScriptError(loadError_);
        if (const Line* l = peek())
            throw ScriptError(where(*l) + "el programa termin\xF3 antes de llegar a esta l\xEDnea: qu\xEDtela del guion");
    }

private:
    // A program the run started as its child.
    struct Child {
        pid_t pid;
        std::string what;    // its command line (CP1252)
        std::string out;     // its output folder
        std::string script;  // its script ("" for none)
        std::string folder;  // its current folder
        std::filesystem::file_time_type started;
    };
    // Longest a run waits at its end for a program it started: a label
    // job's launcher prints its pages in a few seconds.
    static constexpr std::chrono::seconds kChildWait{120};

    std::vector<Child> children_;
    std::unique_ptr<QGuiApplication> app_;
    std::filesystem::path out_;
    std::FILE* transcript_ = nullptr;
    int transcriptError_ = 0;    // errno of the first line that could not be written
    bool transcriptTold_ = false;
    std::vector<Line> lines_;
    size_t pos_ = 0;
    bool haveScript_ = false;
    std::string scriptName_;
    std::string loadError_;
    int jobs_ = 0;
    std::vector<PreviewWindow*> previews_;  // open previews that stay open, oldest first
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend(int& argc, char** argv) { return std::make_unique<Headless>(argc, argv); }

}  // namespace kit::detail
