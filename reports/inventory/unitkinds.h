// The grouping and unit-kind choices of the product dialogs (the price list
// and the bar-code labels): their radio menus are 1-based, grouping "&No
// Agrup.", "&Grupo", "&Marca" and unit kind "&Unitario", "&Agrupado",
// "&Bulto".
#pragma once

namespace inventory {

enum class Agrupa { Ninguno = 1, Grupo = 2, Marca = 3 };

// Unit kind -> the price-kind letter (INV_PVP + letter + level) and the
// unit-name suffix (INV_UND + suffix).
struct Medida {
    const char* precio;
    const char* unidad;
};
inline constexpr Medida kMedidas[] = {{"U", "MED"}, {"G", "GRU"}, {"O", "OTR"}};

// A grouped order: its index file in the data root and its key.
struct OrdenAgrupado {
    const char* archivo;
    const char* clave;
};

}  // namespace inventory
