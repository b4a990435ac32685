// Stands in for the help viewer in builds without it: shows nothing.
#include "app/help/HelpViewer.h"

void ShowHelpTopic(QWidget*, const std::string&, const std::string&) {}
