; p16 firmware: entry file. Everything the ROM holds is included from here.
; (Placeholder until the real firmware lands: stop with interrupts off.)
        org 0x0000
reset:  di
        halt
        jr reset
