#pragma once

#include <string>

class QWidget;

// Shows the topic of the compiled help file in a viewer window owned by `parent`.
void ShowHelpTopic(QWidget* parent, const std::string& chmPath, const std::string& topic);
