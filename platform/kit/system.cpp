// Programs, files and windows of the system, and the run-time error handler.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <errno.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "platform/kit/backend.h"
#include "platform/kit/kit.h"
#include "platform/kit/onquit.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"

namespace kit {

using detail::backend;

namespace {
std::function<std::string(std::string_view)> g_mapper;

QString q(std::string_view cp1252) { return QString::fromStdString(xb::cp::cp1252ToUtf8(cp1252)); }

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Splits a command line: the program (first word, or a quoted text) and the
// rest as it stands.
std::pair<std::string, std::string> splitCommand(std::string_view cmd) {
    size_t b = cmd.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    cmd = cmd.substr(b);
    if (cmd[0] == '"') {
        size_t e = cmd.find('"', 1);
        if (e == std::string_view::npos) return {std::string(cmd.substr(1)), {}};
        std::string rest(cmd.substr(e + 1));
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        return {std::string(cmd.substr(1, e - 1)), rest};
    }
    size_t e = cmd.find(' ');
    if (e == std::string_view::npos) return {std::string(cmd), {}};
    return {std::string(cmd.substr(0, e)), std::string(cmd.substr(e + 1))};
}

bool isNotepad(const std::string& program) {
    std::string u = upper(program);
    size_t slash = u.find_last_of("\\/");
    if (slash != std::string::npos) u = u.substr(slash + 1);
    return u == "NOTEPAD" || u == "NOTEPAD.EXE";
}

QStringList splitArgs(const std::string& rest) {
    QStringList out;
    for (const QString& a : q(rest).split(' ', Qt::SkipEmptyParts)) out << a;
    return out;
}
}  // namespace

void setPathMapper(std::function<std::string(std::string_view)> m) { g_mapper = std::move(m); }

std::string mapPath(std::string_view p) {
    if (g_mapper) return g_mapper(p);
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool shellOpen(std::string_view path, bool minimized) {
    const std::string local = mapPath(path);
    if (backend().shellOpen(local, minimized)) return true;
    // No program of the desktop opened it: the person is told which file
    // it is and in which folder it lies, so that it can be opened by hand.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path full = fs::absolute(local, ec);
    if (ec) full = local;
    const std::string name = xb::cp::hostTo1252(full.filename().string());
    const std::string folder = xb::cp::hostTo1252(full.parent_path().string());
    if (fs::exists(full, ec))
        msgInfo("No se pudo abrir el archivo " + name +
                    ": no hay en este equipo un programa que lo abra.\r\n\r\n"
                    "El archivo qued\xF3 guardado en la carpeta:\r\n" + folder,
                "Archivo guardado");
    else
        msgInfo("No se pudo abrir el archivo " + name + ": no existe en la carpeta\r\n" + folder, "Abrir archivo");
    return false;
}

namespace detail {
// The desktop's text editor for "Notepad": $VISUAL, $EDITOR, then a known
// graphical editor; empty when there is none.
QStringList editorCommand() {
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const char* e = std::getenv(var);
        if (e && *e) return QString::fromLocal8Bit(e).split(' ', Qt::SkipEmptyParts);
    }
    for (const char* ed : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma",
                           "leafpad", "featherpad"}) {
        QString p = QStandardPaths::findExecutable(ed);
        if (!p.isEmpty()) return {p};
    }
    return {};
}
}  // namespace detail

namespace detail {
// The environment of a program started by a headless run: headless too, but
// with a session of its own, so that it neither plays this run's script nor
// replaces its transcript. Its script is REPORTES_CHILD_SCRIPT (none when
// unset); its output folder REPORTES_CHILD_OUT, else the folder named after
// the program's file inside this run's output folder; REPORTES_STARTED_BY
// names this program.
QProcessEnvironment childEnvironment(const std::string& exe) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("REPORTES_KIT", "headless");
    // The program started knows it runs under this one, so that it names the
    // variable that gives it a script (REPORTES_CHILD_SCRIPT, set for this
    // run) when it needs one.
    env.insert("REPORTES_STARTED_BY", QString::fromUtf8(program_invocation_short_name));
    const QString script = env.value("REPORTES_CHILD_SCRIPT");
    if (script.isEmpty()) env.remove("REPORTES_SCRIPT");
    else env.insert("REPORTES_SCRIPT", script);
    QString out = env.value("REPORTES_CHILD_OUT");
    if (out.isEmpty()) {
        QString base = env.value("REPORTES_OUT");
        if (base.isEmpty()) base = QString::fromStdString(std::filesystem::current_path().string());
        out = base + "/" + QString::fromStdString(std::filesystem::path(exe).filename().string());
    }
    env.insert("REPORTES_OUT", out);
    return env;
}

// Starts `exe` with `args` and the environment `env` as a child of this
// process (its standard files and current folder are this one's); its pid,
// or -1 when it could not be started.
long long spawnChild(const std::string& exe, const QStringList& args, const QProcessEnvironment& env) {
    std::vector<std::string> argText{exe}, envText;
    for (const QString& a : args) argText.push_back(a.toLocal8Bit().toStdString());
    for (const QString& e : env.toStringList()) envText.push_back(e.toLocal8Bit().toStdString());
    std::vector<char*> argv, envp;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}
}  // namespace detail

bool startProgram(std::string_view commandLine) {
    // A command line that begins with a blank names no program (UBIEX left
    // blank before a workbook's name): nothing is started.
    if (!commandLine.empty() && commandLine.front() == ' ') return false;
    auto [program, rest] = splitCommand(commandLine);
    if (program.empty()) return false;
    auto& b = backend();
    if (isNotepad(program)) {
        b.note("start editor: " + rest);
        if (b.kind() == BackendKind::Headless) return true;
        QStringList ed = detail::editorCommand();
        if (ed.isEmpty()) return b.shellOpen(mapPath(rest), false);
        QString exe = ed.takeFirst();
        return QProcess::startDetached(exe, ed << QString::fromStdString(mapPath(rest)));
    }
    std::string exe = mapPath(program);
    // The program is a host path (UTF-8 already); its arguments and the
    // transcript's words are code page 1252 text.
    b.note("start program: " + xb::cp::hostTo1252(exe) + (rest.empty() ? "" : " " + rest));
    if (b.kind() == BackendKind::Headless) {
        // The run's own child, not a detached one: the back end learns how
        // it ended and tells a failure that nobody would see otherwise.
        const QProcessEnvironment env = detail::childEnvironment(exe);
        const long long pid = detail::spawnChild(exe, splitArgs(rest), env);
        if (pid <= 0) {
            b.note("start program failed: " + xb::cp::hostTo1252(exe));
            return false;
        }
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        b.startedChild(pid, xb::cp::hostTo1252(std::filesystem::path(exe).filename().string()) +
                                (rest.empty() ? "" : " " + rest),
                       env.value("REPORTES_OUT").toStdString(), env.value("REPORTES_SCRIPT").toStdString(),
                       ec ? std::string(".") : here.string());
        return true;
    }
    QProcess p;
    p.setProgram(QString::fromStdString(exe));
    p.setArguments(splitArgs(rest));
    qint64 pid = 0;
    bool ok = p.startDetached(&pid);
    if (!ok) b.note("start program failed: " + xb::cp::hostTo1252(exe));
    else if (pid > 0) b.startedProgram(pid);
    return ok;
}

int runAndWait(std::string_view commandLine) {
    auto [program, rest] = splitCommand(commandLine);
    if (program.empty()) return -1;
    auto& b = backend();
    if (isNotepad(program)) return b.editAndWait(mapPath(rest));
    std::string exe = mapPath(program);
    b.note("run and wait: " + xb::cp::hostTo1252(exe) + (rest.empty() ? "" : " " + rest));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QString::fromStdString(exe), splitArgs(rest));
    if (!p.waitForStarted(-1)) return -1;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool activateProgram(std::string_view fileName) {
    std::string want = upper(fileName);
    if (want.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const pid_t self = getpid();
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::string pidText = e.path().filename().string();
        if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) continue;
        if (std::stol(pidText) == self) continue;
        std::error_code ec2;
        fs::path exe = fs::read_symlink(e.path() / "exe", ec2);
        if (ec2) continue;
        if (upper(exe.string()).find(want) == std::string::npos) continue;
        auto& b = backend();
        b.note("activate program: " + xb::cp::hostTo1252(exe.string()));
        if (b.kind() == BackendKind::Qt) {
            // Restore and raise its window where the desktop offers a tool.
            QString tool = QStandardPaths::findExecutable("xdotool");
            if (!tool.isEmpty())
                QProcess::execute(tool, {"search", "--onlyvisible", "--pid", QString::fromStdString(pidText),
                                         "windowactivate"});
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Call stack and error handler

namespace {
std::vector<std::string> g_stack;
std::vector<std::string> g_snapshot;  // the stack as it stood at the last throw
bool g_haveSnapshot = false;
}  // namespace

CallFrame::CallFrame(std::string name) : uncaught_(std::uncaught_exceptions()) {
    if (uncaught_ == 0) g_haveSnapshot = false;  // normal execution goes on
    g_stack.push_back(std::move(name));
}

CallFrame::~CallFrame() {
    if (std::uncaught_exceptions() > uncaught_ && !g_haveSnapshot) {
        g_snapshot.assign(g_stack.rbegin(), g_stack.rend());
        g_haveSnapshot = true;
    }
    g_stack.pop_back();
}

std::vector<std::string> callStack() { return {g_stack.rbegin(), g_stack.rend()}; }

ErrorReport reportOf(const std::exception& e) {
    ErrorReport r;
    if (auto* x = dynamic_cast<const xb::Error*>(&e)) {
        r.description = x->report();
        if (x->placed()) r.caretLines = xb::caretLines(x->placedText(), x->placedPosition());
        r.canRetry = x->canRetry();
        r.canDefault = x->canDefault();
    } else if (dynamic_cast<const ScriptError*>(&e)) {
        r.description = std::string("Error del guion: ") + e.what();
    } else {
        r.description = e.what();
    }
    if (g_haveSnapshot) {
        r.callStack = g_snapshot;
        g_haveSnapshot = false;
    } else {
        r.callStack = callStack();
    }
    return r;
}

namespace {
std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
    return buf;
}
}  // namespace

namespace {
std::vector<std::function<void()>>& quitWork() {
    static std::vector<std::function<void()>> w;
    return w;
}
}  // namespace

void onQuit(std::function<void()> f) { quitWork().push_back(std::move(f)); }

ErrorChoice handleError(const ErrorReport& r) {
    std::string text = r.description;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    text += "\n\nLlamado desde:\n";
    if (r.callStack.empty()) text += "  (ning\xFAn paso de un reporte)\n";
    for (const auto& f : r.callStack) text += "  " + f + "\n";

    // error.log in the current folder, written before anything is shown, and
    // the same on standard error after a first line that names the program
    // that failed (reportes, kvrlanza) and where the report was kept: both
    // are read by a person on this system, in UTF-8 (the report's texts are
    // the run's code page 1252).
    const std::string readable = xb::cp::cp1252ToUtf8(text);
    // When error.log cannot be written (a full disk), standard error says
    // so and why, and holds the report alone.
    // (A pipe or a device under the name is told as what it is.)
    std::error_code ec;
    const std::string where = std::filesystem::absolute("error.log", ec).string();
    const std::string shown = xb::cp::hostTo1252(ec ? "error.log" : where);
    if (std::string cause; xb::writeWholeFile("error.log", "Informe de error, " + nowText() + "\n" + readable, nullptr,
                                              &cause) != 0) {
        std::cerr << program_invocation_short_name << ": "
                  << xb::cp::cp1252ToUtf8("error de ejecuci\xF3n; el informe, que sigue, no qued\xF3 en un archivo (" +
                                          xb::notWritten(shown, cause) +
                                          "): haga lo que pide y guarde este texto para soporte")
                  << "\n"
                  << readable;
    } else {
        std::cerr << program_invocation_short_name << ": "
                  << xb::cp::cp1252ToUtf8("error de ejecuci\xF3n; el informe, que sigue, qued\xF3 en " + shown +
                                          ": haga lo que pide, o entregue ese archivo a soporte")
                  << "\n"
                  << readable;
    }

    ErrorChoice c = ErrorChoice::Quit;
    if (detail::haveBackend()) {
        c = backend().errorBox(r, text);
        if (c == ErrorChoice::Retry && !r.canRetry) c = ErrorChoice::Quit;
        if (c == ErrorChoice::Default && !r.canDefault) c = ErrorChoice::Quit;
    }
    if (c == ErrorChoice::Quit) {
        for (const auto& f : quitWork()) {
            try {
                f();
            } catch (...) {
                // The run ends all the same.
            }
        }
        if (detail::haveBackend()) backend().beforeExit();
        // End without running static destructors: the window system's
        // objects may not be torn down from an arbitrary point of the run.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return c;
}

void runGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ErrorReport r = reportOf(e);
        r.canRetry = r.canDefault = false;
        handleError(r);
    } catch (...) {
        ErrorReport r;
        r.description = "Unknown error";
        r.callStack = g_haveSnapshot ? g_snapshot : callStack();
        handleError(r);
    }
}

}  // namespace kit
