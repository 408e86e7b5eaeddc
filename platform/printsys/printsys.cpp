#include "platform/printsys/printsys.h"

#include <cups/cups.h>

namespace printsys {
namespace {

// The value of option `name` of a destination, "" when it has none.
std::string option(cups_dest_t* dest, const char* name) {
    const char* v = cupsGetOption(name, dest->num_options, dest->options);
    return v ? v : "";
}

std::string lastErrorText() {
    const char* why = cupsLastErrorString();
    return why && *why ? why : ippErrorString(cupsLastError());
}

// The message the printer's keeper left with its state (the reason given
// when it was set to reject jobs), "" when there is none.
std::string stateMessage(const std::string& printer) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-message");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string message;
    if (response) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
            if (const char* v = ippGetString(a, 0, nullptr)) message = v;
        ippDelete(response);
    }
    return message;
}

}  // namespace

bool schedulerAnswers() {
    // Bounded: 5 s to connect (a socket or a host of the environment).
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) return false;
    httpClose(http);
    return true;
}

Refusal refusalOf(const std::string& printer) {
    Refusal r;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest) {
        r.kind = Refusal::Unknown;
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) r.detail = lastErrorText();
        return r;
    }
    if (option(dest, "printer-is-accepting-jobs") == "false") {
        r.kind = Refusal::NotAccepting;
        r.detail = stateMessage(printer);
        if (r.detail.empty()) {
            const std::string reasons = option(dest, "printer-state-reasons");
            if (reasons != "none") r.detail = reasons;
        }
    }
    cupsFreeDests(1, dest);
    return r;
}

void beginHandOver() {
    // The status of a thread's last request is set anew by every request:
    // one that succeeds leaves it at success.
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(n, dests);
}

Refusal lastRefusal() {
    Refusal r;
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return r;
    r.kind = Refusal::Refused;
    r.detail = lastErrorText();
    return r;
}

std::string noPrinterWords() {
    return "No hay ninguna impresora instalada (o el sistema de impresi\xF3n no responde)";
}

std::string installPrinterWords() {
    return "instale una impresora o elija otra como predeterminada (o pida que pongan en marcha el sistema de "
           "impresi\xF3n)";
}

}  // namespace printsys
