#pragma once

/// Registers the menu components (GuiManager, OptionsPanel) and the platform pieces their
/// scene uses (PanelSwitch). Safe to call more than once.
void register_menu_types();
