# The /rom image: romfs_build packs the /rom folders at build time, and the image
# is compiled into the program as builtin_rom_image (library velka_romimage).
# Every .py under the folders is compiled by the kit's host runner (pykit -c)
# into the kit's compiled format and stored under its .mpy name; a module that
# does not compile fails the build, and so does an image larger than the
# 155 648 bytes /rom can hold.
#
# The folders whose contents form the top of /rom are the ROM_FOLDERS property
# of the target velka_rom_inputs: the data files here, and whatever a later step
# adds, from any folder and in any order, e.g. compiled modules:
#   set_property(TARGET velka_rom_inputs APPEND PROPERTY ROM_FOLDERS <folder>)
#   set_property(TARGET velka_rom_inputs APPEND PROPERTY ROM_DEPENDS <files>)
#   add_dependencies(velka_romimage_data <target that fills the folder>)
add_custom_target(velka_rom_inputs)
set_property(TARGET velka_rom_inputs PROPERTY ROM_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR}/files)
file(GLOB_RECURSE velka_rom_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/files/*)

set(velka_rom_bin ${CMAKE_CURRENT_BINARY_DIR}/romimage.bin)
set(velka_rom_cpp ${CMAKE_CURRENT_BINARY_DIR}/romimage.cpp)
add_custom_command(
  OUTPUT ${velka_rom_bin} ${velka_rom_cpp}
  COMMAND romfs_build --limit 155648 --compile $<TARGET_FILE:pykit>
          --out ${velka_rom_bin} --cpp ${velka_rom_cpp}
          "$<TARGET_PROPERTY:velka_rom_inputs,ROM_FOLDERS>"
  DEPENDS romfs_build pykit ${velka_rom_files} "$<TARGET_PROPERTY:velka_rom_inputs,ROM_DEPENDS>"
  COMMENT "Packing the /rom image"
  COMMAND_EXPAND_LISTS
  VERBATIM)
add_custom_target(velka_romimage_data DEPENDS ${velka_rom_bin} ${velka_rom_cpp})

add_library(velka_romimage STATIC ${velka_rom_cpp})
add_dependencies(velka_romimage velka_romimage_data)
