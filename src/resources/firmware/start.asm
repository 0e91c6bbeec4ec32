; ==========================================================================
; Start-up, from the reset vector: banks, stack, interrupt mode, the
; beeper, the palette, the line table and the video control, and then the
; power command.
;
; The machine may come here with every slot showing flash page 0 (the first
; power-on) or with slots 1-3 as a program left them (a reset): nothing in
; RAM is trusted.
; ==========================================================================

Start:
        di
        im 1
        ld a,BANK2_REST
        out (P_BANK2),a
        ld a,BANK3_RAM
        out (P_BANK3),a
        ld sp,STACKTOP
        ld a,SYS_BEEP_ON        ; the start-up beep sounds while we set up
        out (P_SYS),a
        ld a,SYS_FDC_OFF
        out (P_SYS),a
        call SetPalette
        ld a,CONPAGE
        call BuildLineTable
        call ClearBitmap
        ld a,0x40|8             ; picture on, border dark blue
        out (P_VIDEO),a
        ld a,SYS_SCREEN_ON
        out (P_SYS),a
        ld b,12                 ; about 70 ms more of the beep
        call PollTicks
        ld a,SYS_BEEP_OFF
        out (P_SYS),a
        jp PowerCommand

; ClearBitmap: the console's three pages of pixels to 0.
ClearBitmap:
        ld a,0x80|CONPAGE
        jp ClearPages

; SetPalette: the 16 palette entries: 0 and 1 the console's colours, the
; rest a set of distinct colours for programs and the MODES picture.
SetPalette:
        ld hl,DefaultPalette
        ld bc,16*256+P_PAL
sp_entry:
        ld a,(hl)
        out (c),a
        inc hl
        inc c
        djnz sp_entry
        ret

DefaultPalette:
        defb 8,23,13,17,11,21,19,15,29,0,12,25,30,28,24,9

; The power command, placed so that the instruction after the OUT is at
; 0x41D6: the emulator's fast-boot shortcut recognises it there, does what
; the memory test below would do, and goes on at 0x472D.
        defs 0x41D2-$, 0xFF
PowerCommand:
        ld a,SYS_POWER_ON
        out (P_SYS),a
