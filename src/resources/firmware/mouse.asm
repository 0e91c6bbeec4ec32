; ==========================================================================
; The serial mouse on serial port 0 and its pointer.
;
; The port is set to 1200 baud, 8 data bits, no parity, its receive buffer
; on and its received-data interrupt enabled; the interrupt handler turns
; the Mouse Systems packets into movement and buttons. The console moves
; the pointer (an arrow XORed onto the picture) when it idles, and shows
; the position and the buttons on the status line. The pointer appears
; with the first packet and stays inside the 640 x 480 picture.
; ==========================================================================

MouseInit:
        ld a,0x80               ; divisor latch: 96 = 1200 baud
        out (U0_LCR),a
        ld a,96
        out (U0_DATA),a
        xor a
        out (U0_IER),a
        ld a,0x03               ; 8 bits, no parity, 1 stop bit
        out (U0_LCR),a
        ld a,0x07               ; buffers on and emptied
        out (U0_FCR),a
        ld a,0x0B               ; DTR, RTS, OUT2
        out (U0_MCR),a
        ld a,0x01               ; interrupt on received data
        out (U0_IER),a
        ld hl,320
        ld (V_PTRX),hl
        ld hl,240
        ld (V_PTRY),hl
        ret

; MouseMoved: apply the movement the interrupt handler collected.
MouseMoved:
        di
        ld hl,(V_MDX)
        ld de,(V_MDY)
        xor a
        ld (V_MNEW),a
        ld b,a
        ld c,a
        ld (V_MDX),bc
        ld (V_MDY),bc
        ei
        push de
        push hl
        call ScreenBusy
        pop de                  ; right
        ld hl,(V_PTRX)
        add hl,de
        ld de,639
        call Clamp
        ld (V_PTRX),hl
        pop de                  ; up: the picture's lines go down
        ld hl,(V_PTRY)
        or a
        sbc hl,de
        ld de,479
        call Clamp
        ld (V_PTRY),hl
        ld a,1
        ld (V_PTRON),a
        call StatusMouseText
        ld b,0
        jp DrawTextRow          ; (Idle shows the pointer again)

; Clamp: HL (signed) into 0..DE.
Clamp:
        bit 7,h
        jr z,cl_pos
        ld hl,0
        ret
cl_pos:
        push hl
        or a
        sbc hl,de
        pop hl
        ret c
        ret z
        ex de,hl
        ret
