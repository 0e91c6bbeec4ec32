; ==========================================================================
; Time and sound: the timer ticks (three a frame, about 171 a second),
; counted by the interrupt handler, and the beeper (a 3750 Hz tone switched
; by system commands 11 and 12).
; ==========================================================================

TICKS_PER_S:    equ 171

; WaitTicks: wait HL timer ticks (interrupts are switched on for it).
; Preserves BC DE HL.
WaitTicks:
        push bc
        push de
        push hl
        ld b,h
        ld c,l
        ld de,(V_TICKS)
wt_loop:
        ld hl,(V_TICKS)
        or a
        sbc hl,de
        or a
        sbc hl,bc
        jr nc,wt_done
        ei
        halt
        jr wt_loop
wt_done:
        pop hl
        pop de
        pop bc
        ret

; Beep: the beeper on for HL timer ticks. Preserves BC DE HL.
Beep:
        ld a,SYS_BEEP_ON
        out (P_SYS),a
        call WaitTicks
        ld a,SYS_BEEP_OFF
        out (P_SYS),a
        ret

; PollTicks: wait B timer ticks with interrupts off, reading the timer
; port directly (used before the interrupt handler runs). Gives up after
; about a fifth of a second whatever the timer says.
PollTicks:
        ld de,0
        in a,(P_TIMER)          ; forget the ticks counted so far
pt_poll:
        in a,(P_TIMER)
        ld c,a
        ld a,b
        sub c
        ret c
        ret z
        ld b,a
        dec de
        ld a,d
        or e
        jr nz,pt_poll
        ret
