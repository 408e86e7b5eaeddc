// Top-N party rankings and sales and purchases by class: what INFCLIV (the
// family head: best customers), INFMEJP (best suppliers), INFCLGRU (customer
// sub-groups), INFCOMPC (purchases per supplier class) and INFCLAV (sales
// per customer class) share. Each totals the documents of a date window
// per party, class or sub-group, ranks the totals on a descending index and
// lists them from the largest down with each one's share of the window's
// total. An annulled document counts as nothing in every member.
#pragma once

#include <string>

namespace analysis::mejores {

// What a member ranks.
enum class Unit {
    Customer,       // INFCLIV: sales less the document discount, per customer
    Supplier,       // INFMEJP: purchases per supplier
    CustomerGroup,  // INFCLGRU: sales per customer sub-group
    SupplierClass,  // INFCOMPC: purchases net of taxes per supplier class
    CustomerClass,  // INFCLAV: sales per customer class
};

struct Member {
    Unit unit = Unit::Customer;
    std::string title;       // the dialog's title
    std::string critLabel;   // "Mejores Clientes:"; "" = no criterion row (every row listed)
    bool printed = false;    // "&Aceptar" prints (else it writes the workbook too)
};

// The dialog of a member; returns when it is closed.
void dialog(const Member& m);

}  // namespace analysis::mejores
