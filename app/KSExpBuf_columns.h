#pragma once
// The column layout of the export buffer's goods rows. Data only, so that code outside the
// adapter (the data set's tests and benchmarks) builds the same 43-column rows without linking it.

#include "lib/data/Juvfield.h"

/// One column of a buffer data set: its name and type.
struct TKSColumn {
    const char* Name;
    TMFieldType Type;
};

/// The goods columns in their order; the index is how the buffer reads and writes them.
inline constexpr TKSColumn kKSGoodsColumns[43] = {
    {"plu", mftInteger},          {"koldod", mftInteger},        {"kod", mftString},
    {"cena", mftExtended},        {"cena_hurt", mftExtended},    {"cena_noc", mftExtended},
    {"cena_dod", mftExtended},    {"nazwa", mftString},          {"stawka", mftInteger},
    {"stawka_prec", mftInteger},  {"jedn", mftInteger},          {"czy_wazony", mftInteger},
    {"precyzja", mftInteger},     {"wagowo_ilosciowy", mftInteger}, {"opakowanie", mftInteger},
    {"cena_otwarta", mftInteger}, {"kod_opakowania", mftString}, {"plu_opakowania", mftInteger},
    {"nr_asort", mftInteger},     {"status", mftInteger},        {"nr_buf", mftInteger},
    {"plu_rec", mftString},       {"tr_ok", mftInteger},         {"flag", mftInteger},
    {"add_rec", mftInteger},      {"org_barcode", mftString},    {"org_status", mftInteger},
    {"opis1", mftString},         {"opis2", mftString},          {"PKWiU", mftString},
    {"SWW", mftString},           {"TerminW", mftInteger},       {"fd_nr_src_buf", mftInteger},
    {"fd_from_ecr", mftInteger},  {"fd_tow_z_kontr", mftInteger}, {"opis3", mftString},
    {"opis4", mftString},         {"poziom_cen", mftInteger},    {"ile_w_kodzie", mftInteger},
    {"fd_dod_rabat_tow", mftExtended}, {"nazwa_pelna", mftString}, {"ile_jedn", mftInteger},
    {"notatki", mftString},
};
