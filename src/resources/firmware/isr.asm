; ==========================================================================
; The interrupt handler (mode 1, 0x0038).
;
; The gate array keeps its interrupt line up while any source bit is set, so
; every source that is served here is also cleared here: the timer by
; reading its count, the keyboard by reading its byte, the mouse's serial
; port by emptying its receive buffer. Sources the firmware never enables
; (serial port 1, the disc controller) are silenced if a program left them
; on, so that they cannot hold the line up for ever. The handler only
; counts and queues; all drawing happens outside it.
; ==========================================================================

Isr:
        push af
        push bc
        push de
        push hl
        call IsrWork
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

; IsrWork: every source served. Changes AF BC DE HL.
IsrWork:
        in a,(P_SYS)
        rra                     ; bit 0: timer
        call c,IsrTimer
        in a,(P_SYS)
        bit 1,a                 ; keyboard
        call nz,IsrKeyboard
        in a,(P_SYS)
        bit 4,a                 ; serial port 0: the mouse
        call nz,IsrMouse
        in a,(P_SYS)
        and 0x48                ; serial port 1 or the disc controller
        ret z
IsrQuiet:
        xor a
        out (U1_IER),a          ; serial port 1: no interrupts
        ld a,0x07
        out (U1_FCR),a          ; empty its buffers (this withdraws the request)
        ld a,SYS_FDC_OFF
        out (P_SYS),a           ; the disc controller's interrupt goes nowhere
        ret

; The timer: add the ticks counted since the last read (reading clears them).
IsrTimer:
        in a,(P_TIMER)
        ld hl,(V_TICKS)
        ld e,a
        ld d,0
        add hl,de
        ld (V_TICKS),hl
        ld a,(V_MOTORON)        ; the drive's motor: off 2 s after the last access
        or a
        jr z,ist_esc
        ld a,(V_DISCBUSY)
        or a
        jr nz,ist_esc
        ld de,(V_MOTORT)
        push hl
        or a
        sbc hl,de
        ld de,TICKS_PER_S*2
        or a
        sbc hl,de
        pop hl
        jr c,ist_esc
        xor a
        ld (V_MOTORON),a
        ld a,(V_FDCUP)
        or a
        jr z,ist_esc
        ld a,0x04               ; motor off, the controller left running
        out (FDC_DOR),a
ist_esc:
        ld a,(V_RUNNING)        ; Esc held for a second stops a program
        or a
        ret z
        ld a,(V_ESCDOWN)
        or a
        ret z
        ld de,(V_ESCT)
        or a
        sbc hl,de
        ld de,TICKS_PER_S
        or a
        sbc hl,de
        ret c
        ld a,1
        ld (V_ABORT),a
        ret

; A byte from the keyboard. Replies to commands are kept apart; everything
; else goes to the ring for the decoder (a full ring drops the byte).
IsrKeyboard:
        in a,(P_KBDATA)
        cp 0xFA                 ; acknowledge
        jr z,isk_reply
        cp 0xAA                 ; self-test passed
        jr z,isk_reply
        cp 0xFE                 ; resend
        jr z,isk_reply
        cp 0xEE                 ; echo
        jr z,isk_reply
        cp 0xFC                 ; self-test failed
        jr z,isk_reply
        or a                    ; 0x00: key detection error
        ret z
        cp 0xFF                 ; 0xFF: overrun
        ret z
        ld c,a
        cp 0xF0                 ; Esc held down: noted for IsrTimer
        jr z,isk_break
        cp 0xE0
        jr z,isk_ring
        cp 0x76
        jr nz,isk_other
        ld a,(V_ISRBRK)
        or a
        jr nz,isk_escup
        ld a,(V_ESCDOWN)
        or a
        jr nz,isk_other
        inc a
        ld (V_ESCDOWN),a
        ld hl,(V_TICKS)
        ld (V_ESCT),hl
        jr isk_other
isk_escup:
        xor a
        ld (V_ESCDOWN),a
isk_other:
        xor a
isk_break:
        ld (V_ISRBRK),a         ; (0xF0: the next code is a release)
isk_ring:
        ld a,(V_KBHEAD)
        ld e,a
        inc a
        and 63
        ld hl,V_KBTAIL
        cp (hl)
        ret z                   ; ring full
        ld (V_KBHEAD),a
        ld d,V_KBRING/256
        ld a,e
        add a,V_KBRING&255
        ld e,a
        ld a,c
        ld (de),a
        ret
isk_reply:
        ld (V_KBREPLY),a
        ret

; Serial port 0: take every byte the mouse has sent. A packet is a header
; 1000 0LMR (a button's bit clear while it is pressed) and four signed
; movements: right, up, right, up.
IsrMouse:
        ld b,16                 ; at most a full buffer
ism_next:
        in a,(U0_LSR)
        rra
        ret nc                  ; buffer empty
        in a,(U0_DATA)
        ld c,a
        ld a,(V_MIDX)
        or a
        jr nz,ism_move
        ld a,c                  ; waiting for a header
        and 0xF8
        cp 0x80
        jr nz,ism_done
        ld a,c
        cpl
        and 7                   ; L=4, M=2, R=1 pressed
        ld e,0
        bit 2,a
        jr z,ism_nl
        set 0,e
ism_nl: bit 0,a
        jr z,ism_nr
        set 1,e
ism_nr: bit 1,a
        jr z,ism_nm
        set 2,e
ism_nm: ld a,e
        ld (V_MBUT),a
        ld a,1
        ld (V_MIDX),a
        jr ism_done
ism_move:
        ld e,c                  ; sign-extend the movement into DE
        ld d,0
        bit 7,c
        jr z,ism_pos
        dec d
ism_pos:
        ld hl,V_MDX
        rra                     ; odd index: right, even index: up
        jr c,ism_add
        ld hl,V_MDY
ism_add:
        push hl
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        add hl,de
        ex de,hl
        pop hl
        ld (hl),e
        inc hl
        ld (hl),d
        ld a,(V_MIDX)
        inc a
        cp 5
        jr c,ism_keep
        ld a,1
        ld (V_MNEW),a
        xor a
ism_keep:
        ld (V_MIDX),a
ism_done:
        djnz ism_next
        ret

