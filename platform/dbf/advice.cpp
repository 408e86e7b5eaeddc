/*
 * Builds the Spanish messages, in code page 1252, that tell a user what is wrong with a table, its
 * index or its memo file, and what to do about it. Accented text goes through es from UTF-8, table
 * names come from tableName, and file names are converted from the host encoding. Many functions
 * return only a cause, such as keyCount or pageTwice, for callers to put into fuller sentences.
 * The full messages end in a remedy built from rebuildIndex, kSuite or kRunAgain, and worded
 * recognises text that already carries one by those endings.
 */
#include "platform/dbf/advice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/xbase/codepage.h"

namespace dbf::advice {

// Converts UTF-8 literal text to code page 1252; plain ASCII pieces are appended without it, since
// both encodings agree there.
std::string es(std::string_view utf8) { return xb::cp::utf8To1252(utf8); }

namespace {

// Plain decimal digits with no grouping, e.g. 12000 gives "12000".
std::string number(std::uint64_t n) { return std::to_string(n); }

// The endings of what to do, by which a text worded here is known.
constexpr const char* kSuite = "con el sistema administrativo";
// Both endings are ASCII, so they are appended unconverted and can be searched for in any finished
// message.
constexpr const char* kRunAgain = "ejecute el reporte de nuevo";

// Only the last dot of the file-name part counts and only ASCII letters are raised: "clientes.cdx"
// gives ".CDX", and a name without a dot gives "".
std::string extensionOf(std::string_view file) {
    std::string_view name = path::fileName(file);
    const std::size_t dot = name.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return ext;
}

}  // namespace

// Lower-case ASCII letters are raised by subtracting 32 ('a' 97 to 'A' 65) before the host-to-1252
// conversion, so accented host bytes are converted but keep their case.
std::string tableName(std::string_view tablePath) {
    std::string name(path::baseName(tablePath));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return xb::cp::hostTo1252(name);
}

// With no rebuild command set, or no table to name, only the general advice is given. Otherwise
// the command and table name come first in back quotes: command C and table CLIENTES give
// "reconstruya el índice con `C CLIENTES` o con el sistema administrativo". Both forms end in
// kSuite.
std::string rebuildIndex(std::string_view tablePath) {
    const std::string& command = settings().rebuildCommand;
    if (command.empty() || tablePath.empty()) return es("reconstruya el índice ") + kSuite;
    return es("reconstruya el índice con `") + command + " " + tableName(tablePath) + "` o " + kSuite;
}

std::string staleIndex(std::string_view tablePath, std::string_view order, std::string_view what) {
    return es("el índice no concuerda con la tabla ") + tableName(tablePath) + " (orden " + std::string(order) +
           ": " + std::string(what) + "); " + rebuildIndex(tablePath);
}

// A work table's mismatch is put down to another run of the report changing it at the same time,
// so the advice is to wait and run again, not to rebuild.
std::string staleWorkIndex(std::string_view tablePath, std::string_view order, std::string_view what) {
    return es("el índice no concuerda con la tabla de trabajo ") + tableName(tablePath) + " (orden " +
           std::string(order) + ": " + std::string(what) +
           es("); otra ejecución del reporte la cambió al mismo tiempo: espere a que termine y ") + kRunAgain;
}

// A cause, not a sentence: keyCount(12, 10) gives "tiene 12 claves para los 10 registros de la
// tabla (los borrados también cuentan)".
std::string keyCount(std::uint64_t keys, std::uint32_t records) {
    return "tiene " + number(keys) + " claves para los " + number(records) + " registros de la tabla (" +
           es("los borrados también cuentan)");
}

std::string pastTheEnd(std::uint32_t record, std::uint32_t records) {
    return "lleva al registro " + number(record) + es(", más allá de los ") + number(records) +
           " registros de la tabla";
}

std::string twoEntries(std::uint32_t record) {
    return "tiene dos entradas para el registro " + number(record);
}

std::string uniqueKeyTwice(std::uint32_t first, std::uint32_t second, std::string_view key) {
    return es("es UNIQUE y tiene dos entradas de la clave ") + std::string(key) + " (registros " + number(first) +
           " y " + number(second) + ")";
}

std::string wrongKey(std::uint32_t record, std::string_view recordKey, std::string_view entryKey) {
    return "lleva al registro " + number(record) + " bajo la clave " + std::string(entryKey) +
           ", pero la clave del registro es " + std::string(recordKey);
}

// The FOR expression is quoted as written; the entry's key is not quoted.
std::string forNotMet(std::uint32_t record, std::string_view entryKey, std::string_view forExpr) {
    return "lleva al registro " + number(record) + " bajo la clave " + std::string(entryKey) +
           es(", pero el registro no cumple su condición FOR \"") + std::string(forExpr) + "\"";
}

std::string noEntry(std::uint32_t record, std::string_view recordKey) {
    return "no tiene el registro " + number(record) + ", de clave " + std::string(recordKey);
}

std::string foreignIndex(std::string_view tablePath, std::string_view order, std::string_view what) {
    return es("el índice no corresponde a la tabla ") + tableName(tablePath) + " (orden " + std::string(order) +
           ": " + std::string(what) + "); " + rebuildIndex(tablePath);
}

std::string keyUnworkable(std::string_view tablePath, std::string_view order, std::string_view what) {
    return es("la clave del índice no se puede calcular sobre la tabla ") + tableName(tablePath) + " (orden " +
           std::string(order) + ": " + std::string(what) + "); " + rebuildIndex(tablePath);
}

// n is written after "el", so n 2 gives "el 2 de la tabla". The index file name is cut to its
// file-name part and converted from the host encoding.
std::string notTheCompanys(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                           int n, std::string_view what) {
    return es("el índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) + es(" no es el de la empresa para la tabla ") +
           tableName(tablePath) + " (orden " + std::string(order) + ", el " + number(static_cast<std::uint64_t>(n)) +
           " de la tabla: " + std::string(what) + "); " + rebuildIndex(tablePath);
}

std::string uniqueDiffers(bool fileUnique) {
    return fileUnique ? es("es UNIQUE, con una sola entrada por clave, y el de la empresa no lo es")
                      : es("no es UNIQUE, y el de la empresa tiene una sola entrada por clave");
}

std::string directionDiffers(bool fileDescending) {
    return fileDescending ? es("es descendente, y el de la empresa es ascendente")
                          : es("es ascendente, y el de la empresa es descendente");
}

// Three wordings: the company's order has no FOR condition, the file's has none, or both have one
// and they differ; an empty text stands for no condition.
std::string forDiffers(std::string_view fileFor, std::string_view companyFor) {
    if (companyFor.empty())
        return es("tiene la condición FOR \"") + std::string(fileFor) + es("\", y el de la empresa no tiene ninguna");
    if (fileFor.empty())
        return es("no tiene condición FOR, y el de la empresa tiene \"") + std::string(companyFor) + "\"";
    return es("su condición FOR es \"") + std::string(fileFor) + es("\", y la del de la empresa es \"") +
           std::string(companyFor) + "\"";
}

// n is the order number shown in parentheses; the tag is given as passed and the rebuild advice
// follows.
std::string missingTag(std::string_view tablePath, std::string_view indexPath, std::string_view tag, int n) {
    return es("falta la etiqueta ") + std::string(tag) + " (orden " + number(static_cast<std::uint64_t>(n)) +
           es(") en el índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) + " de la tabla " +
           tableName(tablePath) + "; " + rebuildIndex(tablePath);
}

namespace {

// What stands where a file belongs, as stat(2) gives its st_mode.
const char* whatStands(unsigned mode) {
    // The kinds are tested in this order; a regular file, or anything else, falls through to
    // "algo".
    return S_ISDIR(mode)                    ? "una carpeta"
           : S_ISFIFO(mode)                 ? "una tubería (FIFO)"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "un dispositivo"
           : S_ISSOCK(mode)                 ? "un socket"
                                            : "algo";
}

}  // namespace

// whatStands's text goes through es because "tubería" carries an accent. The remedy is to remove
// the object and then follow the rebuild advice.
std::string notAnIndexFile(std::string_view tablePath, std::string_view indexPath, unsigned mode) {
    return es("donde va el índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) + " de la tabla " +
           tableName(tablePath) + " hay " + es(whatStands(mode)) +
           es(", no un archivo: ni los reportes ni la reconstrucción pueden usarlo; quítelo de la carpeta (o pida "
              "al administrador del sistema que lo quite) y después ") +
           rebuildIndex(tablePath);
}

std::string expression(std::string_view which, std::string_view text) {
    // Any `which` other than "FOR" is worded as the key expression.
    return (which == "FOR" ? es("condición FOR \"") : es("expresión de clave \"")) + std::string(text) + "\"";
}

std::string notAField(std::string_view name, std::string_view file) {
    return std::string(name) + " no es un campo de " + std::string(file);
}

std::string notWorkedOut(std::uint32_t record, std::string_view cause) {
    // Record 0 is worded as the blank record: notWorkedOut(0, c) gives "no se puede calcular sobre
    // el registro en blanco: c".
    return "no se puede calcular sobre " +
           (record == 0 ? std::string("el registro en blanco") : "el registro " + number(record)) + ": " +
           std::string(cause);
}

std::string busyIndex(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                      long seconds, std::string_view what) {
    return "otro programa sigue escribiendo el " + es("índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) +
           " de la tabla " + tableName(tablePath) + " (orden " + std::string(order) + ": " + std::string(what) +
           es(") y no terminó en ") + number(static_cast<std::uint64_t>(seconds)) +
           " segundos: espere a que termine y " + kRunAgain;
}

std::string checkUnfinishedCause(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                                 std::string_view what) {
    // Gives the cause alone, with no remedy, so it can go inside other messages; checkUnfinished
    // adds the wait-and-run-again ending.
    return es("no se pudo terminar de revisar el índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) +
           " contra la tabla " + tableName(tablePath) + " (orden " + std::string(order) +
           es("): otro programa lo reemplazó una y otra vez mientras se revisaba (") + std::string(what) +
           es("), y no se dio por bueno");
}

std::string checkUnfinished(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                            std::string_view what) {
    return checkUnfinishedCause(tablePath, indexPath, order, what) + ": espere a que termine y " + kRunAgain;
}

namespace {

// "1 registro que otro programa mantiene bloqueado y que aún no tiene sus
// claves en el índice" and its plural.
std::string heldRecords(std::uint32_t records) {
    // Singular only for exactly 1; 0 and larger counts take the plural, e.g. 3 gives "3 registros
    // que ...".
    if (records == 1)
        return es("1 registro que otro programa mantiene bloqueado y que aún no tiene sus claves en el índice");
    return number(records) + es(" registros que otro programa mantiene bloqueados y que aún no tienen sus claves "
                                "en el índice");
}

// Who holds such records, and what they are then.
std::string heldBy(std::uint32_t records) {
    // Appended straight after heldRecords, so it starts with a space and an opening parenthesis.
    return es(records == 1 ? " (un usuario que lo consulta o lo está agregando, o un proceso que bloquea la tabla)"
                           : " (usuarios que los consultan o los están agregando, o un proceso que bloquea la tabla)");
}

}  // namespace

std::string recordsLeftOut(std::string_view tablePath, std::uint32_t records, long seconds) {
    // A whole sentence with capital and full stop, paired with recordsLeftOutCaption. Its remedy,
    // making the listing again, is neither ending that worded looks for.
    return "La tabla " + tableName(tablePath) + " tiene " + heldRecords(records) + heldBy(records) + es("; se esperó ") +
           number(static_cast<std::uint64_t>(seconds)) + es(" segundos a que las tuviera. Este listado se hizo sin ") +
           (records == 1 ? "ese registro" : "esos registros") +
           ": vuelva a hacer el listado cuando el otro programa termine.";
}

std::string recordsHeldRefusal(std::string_view tablePath, std::uint32_t records, long seconds) {
    // Uses the same held-records wording as recordsLeftOut, but as a refusal ending in kRunAgain
    // instead of a note on an incomplete listing.
    return es("este libro no se imprime incompleto: la tabla ") + tableName(tablePath) + " tiene " +
           heldRecords(records) + heldBy(records) + es(" después de esperar ") +
           number(static_cast<std::uint64_t>(seconds)) + es(" segundos; espere a que ese programa termine y ") +
           kRunAgain;
}

std::string recordsHeldCheck(std::string_view tablePath, std::string_view indexPath, std::uint32_t records) {
    // The index file name comes right after heldRecords's closing words "en el índice", so
    // together they read as that index, e.g. "... en el índice X.CDX (...)".
    return "la tabla " + tableName(tablePath) + " tiene " + heldRecords(records) + " " +
           xb::cp::hostTo1252(path::fileName(indexPath)) + heldBy(records) +
           es(records == 1 ? ": mientras lo tenga bloqueado no se sabe si lo está agregando o si le falta al índice"
                           : ": mientras los tenga bloqueados no se sabe si los está agregando o si le faltan al "
                             "índice") +
           es("; el resto concuerda. Cuando ese programa termine, vuelva a ejecutar `reportes --check-indexes`");
}

std::string recordsLeftOutCaption() { return "Listado incompleto"; }

std::string tooShortForHeader(std::uint64_t size) {
    return es("el archivo es más corto que su cabecera (") + number(size) + " bytes)";
}

std::string missingIndex(std::string_view tablePath, std::string_view indexPath, int order) {
    // The order part appears only when order is above 0: order 3 adds " (no hay orden 3)", and
    // order 0 adds nothing.
    return es("falta el índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) + " de la tabla " +
           tableName(tablePath) + (order > 0 ? " (no hay orden " + number(static_cast<std::uint64_t>(order)) + ")" : "") +
           "; " + rebuildIndex(tablePath);
}

std::string damaged(std::string_view tablePath, std::string_view file, std::string_view detail) {
    const std::string ext = extensionOf(file);
    const std::string table = tableName(tablePath);
    const std::string why = " (" + std::string(detail) + "); ";
    // The kind of file comes from its extension. .CDX, .NTX and .IDX are indexes, which can be
    // rebuilt; .FPT and .DBT are memo files, restored together with their table; anything else is
    // worded as the table itself.
    if (ext == ".CDX" || ext == ".NTX" || ext == ".IDX")
        return es("el índice ") + xb::cp::hostTo1252(path::fileName(file)) + " de la tabla " + table +
               " no se puede usar" + why + rebuildIndex(tablePath);
    if (ext == ".FPT" || ext == ".DBT")
        return "el archivo de memos " + xb::cp::hostTo1252(path::fileName(file)) + " de la tabla " + table +
               es(" está dañado") + why +
               es("restáurelo desde la copia de respaldo junto con la tabla ") + table + es(", o repárelo ") + kSuite;
    return "la tabla " + table + es(" está dañada") + why +
           es("restáurela desde la copia de respaldo o repárela ") + kSuite;
}

std::string foreignFormat(std::string_view tablePath, std::string_view format, std::string_view what) {
    // An empty `what` leaves out the parentheses. The text says that restoring does not help and
    // asks for the table to be saved again as FoxPro or dBase III under the same name.
    return "la tabla " + tableName(tablePath) + es(" es una tabla de ") + std::string(format) +
           (what.empty() ? std::string() : " (" + std::string(what) + ")") +
           es(", un formato que estos reportes no leen; el archivo no está dañado y restaurarlo no sirve: ábrala con "
              "el programa que la hizo, guárdela como tabla de FoxPro o de dBase III (DBF) con el mismo nombre y ") +
           kRunAgain;
}

std::string missingMemo(std::string_view tablePath, std::string_view memoFile) {
    // memoFile is converted whole, not cut to its file name as the other paths here are.
    return "falta el archivo de memos " + xb::cp::hostTo1252(memoFile) + " de la tabla " + tableName(tablePath) +
           es(" (debe estar en la misma carpeta que la tabla): sin él no se leen sus memos; restáurelo desde la copia "
              "de respaldo junto con la tabla, o repárelo ") +
           kSuite;
}

// The memo-pointer causes give block numbers and the file size in bytes, without naming the file.
std::string memoPastEnd(std::uint32_t block, std::uint64_t size) {
    return es("un puntero de memo lleva al bloque ") + number(block) + es(", más allá del final del archivo (que tiene ") +
           number(size) + " bytes)";
}

std::string memoIntoHeader(std::uint32_t block) {
    return es("un puntero de memo lleva al bloque ") + number(block) + es(", dentro de la cabecera del archivo");
}

std::string memoRunsPast(std::uint32_t block, std::uint64_t length, std::uint64_t size) {
    return es("el memo del bloque ") + number(block) + " dice medir " + number(length) +
           es(" bytes y se sale del archivo (que tiene ") + number(size) + " bytes)";
}

std::string memoBlockSizeZero() { return es("la cabecera da bloques de 0 bytes"); }

std::string memoPointerNotNumber(std::string_view field, std::uint32_t record) {
    return es("el puntero de memo del campo ") + std::string(field) + " en el registro " + number(record) +
           es(" no es un número");
}

std::string figure(double value, int decimals) {
    char buf[64];
    // Values that are not finite, or whose size reaches 1e18, use %.6g (1e20 gives "1e+20"). The
    // rest are fixed-point with decimals clamped to 0..15: figure(3.14159, 2) gives "3.14", and
    // decimals -1 gives "3". The widest fixed form (sign, 18 digits, point, 15 decimals) fits the
    // 64-byte buffer.
    if (!std::isfinite(value) || std::fabs(value) >= 1e18)
        std::snprintf(buf, sizeof buf, "%.6g", value);
    else
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), value);
    return buf;
}

std::string numericCapacity(int length, int decimals) {
    // The largest number the field shows: its places less the point and a
    // sign's place... as the field is written, a positive number may use
    // every place before the point.
    const int whole = std::max(0, length - (decimals > 0 ? decimals + 1 : 0));
    std::string largest = whole > 0 ? std::string(static_cast<std::size_t>(whole), '9') : std::string("0");
    if (decimals > 0) largest += "." + std::string(static_cast<std::size_t>(decimals), '9');
    return es("números de ") + number(static_cast<std::uint64_t>(length)) + " posiciones" +
           (decimals > 0 ? " con " + number(static_cast<std::uint64_t>(decimals)) + " decimales" : std::string()) +
           ", hasta " + largest;
}

std::string tooWide(std::string_view tablePath, std::string_view field, std::string_view value, int length,
                    int decimals) {
    return es("el número ") + std::string(value) + " no cabe en el campo " + std::string(field) + " de la tabla " +
           tableName(tablePath) + ", que guarda " + numericCapacity(length, decimals) +
           es(": revise el dato de donde sale esa cifra");
}

std::string tableMissing(std::string_view tablePath) {
    return "no se encuentra la tabla " + tableName(tablePath) +
           es(": compruebe que REPORTES_DRIVE señala la carpeta de la empresa, o restaure la tabla desde la "
              "copia de respaldo o ") +
           kSuite;
}

std::string notATableFile(std::string_view tablePath, unsigned mode) {
    return "donde va la tabla " + tableName(tablePath) + " (" + xb::cp::hostTo1252(path::fileName(tablePath)) +
           ") hay " + es(whatStands(mode)) +
           es(", no un archivo: ni los reportes ni la reconstrucción de índices pueden usarla; quítela de la "
              "carpeta (o pida al administrador del sistema que la quite) y restaure la tabla desde la copia de "
              "respaldo o ") +
           kSuite;
}

std::string tableLacksField(std::string_view tablePath, std::string_view field, std::string_view indexPath,
                            std::string_view tag) {
    return "la tabla " + tableName(tablePath) + " (" + xb::cp::hostTo1252(path::fileName(tablePath)) +
           ") no tiene el campo " + std::string(field) + es(", que la empresa le da y que necesita la etiqueta ") +
           std::string(tag) + es(" de su índice ") + xb::cp::hostTo1252(path::fileName(indexPath)) +
           es(": la estructura de la tabla no es la de la empresa (otro programa la cambió), y reconstruir el "
              "índice no lo arregla; restaure la tabla desde la copia de respaldo o ") +
           kSuite;
}

// exclusive tells whether this run asked for the table alone. If so, any other user's opening
// blocks it; otherwise only another user's exclusive opening does.
std::string tableHeld(std::string_view tablePath, bool exclusive) {
    return "la tabla " + tableName(tablePath) +
           (exclusive ? es(" está abierta por otro usuario y este reporte la necesita en exclusiva")
                      : es(" está abierta en exclusiva por otro usuario")) +
           es(": espere a que la cierre y ") + kRunAgain;
}

std::string tableHeldHere(std::string_view tablePath, bool exclusive, int area) {
    // The wording turns round. An exclusive request failed because this program already has the
    // table open in that work area; a shared request failed because it has the table open
    // exclusively there.
    return "la tabla " + tableName(tablePath) + (exclusive ? " no se pudo abrir en exclusiva" : " no se pudo abrir") +
           es(": este programa ya la tiene abierta") + (exclusive ? "" : " en exclusiva") + es(" en el área de trabajo ") +
           number(static_cast<std::uint64_t>(area)) + es("; ciérrela allí antes de abrirla de nuevo");
}

std::string tableInUseForCreate(std::string_view tablePath) {
    return "la tabla " + tableName(tablePath) +
           es(" no se puede crear de nuevo porque otro programa la tiene abierta: espere a que la cierre y ") +
           kRunAgain;
}

// `what` is put before the table name with one space between: what W and table T give "W T
// necesita abrirla en exclusiva ...".
std::string needsExclusive(std::string_view tablePath, std::string_view what) {
    return std::string(what) + " " + tableName(tablePath) +
           es(" necesita abrirla en exclusiva, y está abierta compartida; ábrala en exclusiva (cuando ningún "
              "otro programa la tenga abierta) y ") +
           kRunAgain;
}

std::string tableReadOnly(std::string_view tablePath) {
    // Ends in kRunAgain after asking for write permission, whether read-only was requested or
    // imposed by the user or drive.
    return "la tabla " + tableName(tablePath) +
           es(" está abierta solo para lectura (así se pidió, o el usuario o la unidad no permiten escribirla) y no "
              "se puede grabar; pida al administrador del sistema permiso de escritura sobre ella y ") +
           kRunAgain;
}

std::string writtenWithoutLock(std::string_view tablePath, std::uint32_t record) {
    return "el registro " + number(record) + " de la tabla " + tableName(tablePath) +
           es(" se iba a grabar sin bloquearlo (la tabla está abierta compartida); no se grabó: informe del error al "
              "soporte del sistema y ") +
           kRunAgain;
}

// Seconds are rounded to the nearest whole number by adding 0.5 before the conversion: 2.6 gives 3
// and 2.4 gives 2.
std::string memoHeld(std::string_view memoPath, double seconds) {
    return "otro programa tiene bloqueado el archivo de memos " + xb::cp::hostTo1252(path::fileName(memoPath)) +
           es(" y no lo soltó en ") + number(static_cast<std::uint64_t>(seconds + 0.5)) +
           " segundos; el memo no se pudo agregar: espere a que termine y " + kRunAgain;
}

std::string orderWhat(bool tag, std::string_view name) {
    // tag true words the name as an "etiqueta", false as an "índice".
    return (tag ? std::string("etiqueta ") : es("índice ")) + std::string(name);
}

std::string keysOutOfOrder(std::string_view key) {
    return es("las claves están fuera de orden después de ") + std::string(key);
}

std::string treeTooDeep(int levels) {
    return es("el árbol del índice tiene más de ") + number(static_cast<std::uint64_t>(levels)) + " niveles";
}

std::string pageOutside(std::string_view page, std::uint64_t size) {
    return es("un puntero lleva a la página ") + std::string(page) + ", fuera del archivo (que tiene " + number(size) +
           " bytes)";
}

std::string pageTwice(std::string_view page) {
    return es("se llega dos veces a la página ") + std::string(page) + es(" (un ciclo en el árbol del índice)");
}

std::string tooManyKeys() {
    return es("hay más claves de las que caben en el archivo (un ciclo en el árbol del índice)");
}

std::string changedDuringWalk() { return es("otro programa cambió el archivo mientras se leía"); }

// page arrives as already formatted text, so whatever notation the caller uses is kept.
std::string nodeClaims(std::string_view page, unsigned count, unsigned keyLen) {
    return es("la página ") + std::string(page) + " dice tener " + number(count) + " claves de " + number(keyLen) +
           es(" bytes, más de las que caben");
}

std::string noChild(std::string_view page, unsigned entry) {
    return es("la entrada ") + number(entry) + es(" de la página ") + std::string(page) +
           es(" no lleva a ninguna página");
}

std::string itemsClaimed(std::string_view page, unsigned count, unsigned most) {
    return es("la página ") + std::string(page) + " dice tener " + number(count) + " entradas (caben " +
           number(most) + ")";
}

std::string itemPastPage(std::string_view page, unsigned item) {
    return es("la entrada ") + number(item) + es(" de la página ") + std::string(page) + es(" se sale de la página");
}

std::string pageUndecoded(std::string_view page, bool children) {
    return es("la página ") + std::string(page) +
           (children ? es(" no da bien sus páginas hijas") : es(" no da bien sus claves"));
}

std::string indexTooShort(std::uint64_t size) {
    return es("el archivo tiene ") + number(size) + es(" bytes, es más corto que la cabecera de un índice");
}

// An empty cause is worded as the file ending before that position.
std::string cannotReadAt(std::string_view what, std::string_view offset, std::string_view cause) {
    return std::string(what) + es(": no se puede leer en la posición ") + std::string(offset) + ": " +
           (cause.empty() ? es("el archivo se acaba antes") : std::string(cause));
}

std::string keyLengthDiffers(unsigned fileLength, unsigned keyLength) {
    return es("la cabecera da claves de ") + number(fileLength) + es(" bytes, pero la clave da ") +
           number(keyLength) + " bytes";
}

std::string tagGone(std::string_view tag, std::string_view why) {
    return "la etiqueta " + std::string(tag) + es(" ya no está en el archivo: ") + std::string(why);
}

std::string indexReadOnly() { return es("el índice está abierto solo para lectura"); }

// An empty cause gives the bare statement with no colon.
std::string indexNotCreated(std::string_view cause) {
    return es("no se puede crear el índice") + (cause.empty() ? std::string() : ": " + std::string(cause));
}

std::string indexNotWritten(std::string_view cause) {
    return es("no se puede grabar el índice") + (cause.empty() ? std::string() : ": " + std::string(cause));
}

std::string productionFlagNotSet(std::string_view tablePath, std::string_view cause) {
    // Names byte 28 of the table header, the mark without which the suite does not open the index
    // with the table; the remedy is write permission and then the rebuild advice.
    return es("el índice de la tabla ") + tableName(tablePath) +
           es(" se escribió, pero no se pudo marcar en la cabecera de la tabla (byte 28) que tiene índice "
              "estructural (") +
           std::string(cause) +
           es("), y sin esa marca el sistema administrativo no abre el índice con la tabla: dé permiso para "
              "escribir la tabla (o hágalo como un usuario que lo tenga) y ") +
           rebuildIndex(tablePath);
}

std::string indexWriterBusy(long seconds) {
    // Ends in "vuelva a intentarlo", not kRunAgain or kSuite, so worded does not recognise this
    // message.
    return es("otro programa está cambiando el índice y no terminó en ") +
           number(static_cast<std::uint64_t>(seconds)) +
           es(" segundos; el cambio no se hizo: vuelva a intentarlo cuando ese programa termine");
}

bool worded(std::string_view problem) {
    // True when either remedy ending occurs anywhere in the text. Messages ending in rebuildIndex
    // count through kSuite; causes such as keyCount, and recordsLeftOut's "vuelva a hacer el
    // listado", do not.
    return problem.find(kSuite) != std::string_view::npos || problem.find(kRunAgain) != std::string_view::npos;
}

}  // namespace dbf::advice
