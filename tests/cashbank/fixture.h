// The fixture stores of the cash and bank tests: a cash box of March 2024
// (inflows and outflows by cheque, cash and card, deposits with and without
// their bank account, receipts of found and missing customers, movements
// before and after the range) and three bank accounts (one missing from
// QZBCO) with movements before, in and after March 2024 of an adding type, a
// subtracting type and a type TRABAN does not hold.
#pragma once

#include <filesystem>
#include <string>

namespace cashbank_fixture {

void writeCash(const std::filesystem::path& root);
void writeBanks(const std::filesystem::path& root, const std::string& user = "00");

}  // namespace cashbank_fixture
