# The artwork generator draws the bitmaps of app/artwork/ with Qt (run it by hand after a
# change: QT_QPA_PLATFORM=offscreen make_artwork app/artwork).
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(make_artwork PRIVATE Qt6::Gui)
