# The layers of p16, from the bottom up. A file may include (and call) the
# files of its own layer and of the layers below it, never those above: the
# test LayersIncludeOnlyDownwards reads every #include "folder/file" under
# src/ against this table, and each layer is a static library that links
# only the ones below it (docs/architecture.md draws them).
#
# A file belongs to the first layer that lists a prefix of its path (a
# folder with its slash, or a module without its extension).
set(P16_LAYERS base machine board thread persist host top)

# the clock and event queue, the run flags, the bridges to the window and
# to the host, the configuration records, the key=value lists, the input
# records, the shared helpers and the message table
set(P16_LAYER_base core/U_Clock core/U_RunState core/U_GUI core/U_Host core/U_Cfg core/U_Lista
    core/U_InputRecords core/U_Utilidades core/U_Mensajes resources/)
# the processor, the memory map and gate array, the video generator, the
# frame's sound, the devices
set(P16_LAYER_machine cpu/ machine/ devices/)
# power-on, reset, frame start and end: the fixed orders
set(P16_LAYER_board core/U_PCW)
# the emulation thread, its speed control and the main-thread calls
set(P16_LAYER_thread core/U_Emulacion)
# configuration, snapshots, action files, disc folders; the command language
set(P16_LAYER_persist persist/ automation/)
# the implementations of what the machine asks of the host (sound,
# presentation, input, video recording) and the headless runner
set(P16_LAYER_host host/)
# the debugger and the windows
set(P16_LAYER_top debugger/ ui/)

# P16_LAYER_OF(<var> <path relative to src/>): the layer of a file, or
# empty when no layer lists it.
function(p16_layer_of var path)
  foreach(layer ${P16_LAYERS})
    foreach(prefix ${P16_LAYER_${layer}})
      string(LENGTH "${prefix}" n)
      string(SUBSTRING "${path}" 0 ${n} head)
      if(head STREQUAL prefix)
        set(${var} ${layer} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${var} "" PARENT_SCOPE)
endfunction()
