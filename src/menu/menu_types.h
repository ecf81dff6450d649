#pragma once

/// Registers the menu components (main menu and gun shop, options, weapon catalogue, item
/// selector and cards, rating prompt, coin panel, model stands) and the platform pieces their
/// scene uses (PanelSwitch). Safe to call more than once.
void register_menu_types();
