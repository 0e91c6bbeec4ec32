; ==========================================================================
; Starting from a disc: the boot sector of drive A.
;
; The disc controller is driven without its interrupt: every wait polls the
; main status register and gives up after a time, so a missing drive, an
; empty drive or an unreadable disc ends in a message, never in a hang.
; The controller's ports are read with IN A,(C) and B = 0, so that the upper
; address lines are always the same.
;
; A p16 boot disc has in cylinder 0, head 0, sector 1 (512 bytes):
;
;   0-7    "P16BOOT" and the format version 1
;   8      check byte: the 512 bytes add up to 0 (modulo 256)
;   9-15   0
;   16-511 the program; it is read to 0xE000 and called at 0xE010
;
; The program may return (RET) to the prompt. A high-density disc is read
; at 500 kbit/s, a double-density one at 250 kbit/s.
; ==========================================================================

; FdcOut: byte A to the controller once it asks for one (request set,
; direction towards the controller). C set on timeout (about 0.2 s).
; Preserves BC DE HL.
FdcOut:
        push bc
        push de
        push af
        ld bc,FDC_MSR
        ld de,0
fo_poll:
        in a,(c)
        and 0xC0
        cp 0x80
        jr z,fo_send
        dec de
        ld a,d
        or e
        jr nz,fo_poll
        pop af
        pop de
        pop bc
        scf
        ret
fo_send:
        pop af
        ld c,FDC_DATA
        out (c),a
        pop de
        pop bc
        or a
        ret

; FdcIn: A = the next byte the controller offers. C set on timeout.
; Preserves BC DE HL.
FdcIn:
        push bc
        push de
        ld bc,FDC_MSR
        ld de,0
fi_poll:
        in a,(c)
        and 0xC0
        cp 0xC0
        jr z,fi_take
        dec de
        ld a,d
        or e
        jr nz,fi_poll
        pop de
        pop bc
        scf
        ret
fi_take:
        ld c,FDC_DATA
        in a,(c)
        pop de
        pop bc
        or a
        ret

; FdcResults: the result bytes into V_FDCRES (at most 7 kept), B = how
; many came. C set when none came.
FdcResults:
        ld hl,V_FDCRES
        ld b,0
        call FdcIn
        ret c
fr_store:
        inc b
        ld (hl),a
        ld a,b
        cp 7
        jr nc,fr_full
        inc hl
fr_full:
        push bc
        ld bc,FDC_MSR
        in a,(c)
        pop bc
        and 0xC0
        cp 0xC0
        jr nz,fr_end            ; no more
        call FdcIn
        jr nc,fr_store
fr_end:
        or a
        ret

; FdcSend: the B command bytes at HL. C set on timeout.
FdcSend:
        ld a,(hl)
        inc hl
        call FdcOut
        ret c
        djnz FdcSend
        ret

; SenseDrive: A = ST3 of drive A. C set on timeout.
SenseDrive:
        ld hl,CmdSenseDrive
        ld b,2
        call FdcSend
        ret c
        jp FdcIn

; SenseInterrupts: take every pending attention (SENSE INTERRUPT STATUS
; until the controller has none left). Z clear when one of them reported
; a failed seek.
SenseInterrupts:
        ld c,0                  ; failed seeks seen
        ld e,4                  ; at most four rounds
si_round:
        ld a,0x08
        call FdcOut
        jr c,si_end
        push bc
        push de
        call FdcResults
        pop de
        ld a,b
        pop bc
        jr c,si_end
        cp 2
        jr c,si_end             ; one byte: nothing was pending
        ld a,(V_FDCRES)
        and 0xF8
        cp 0x70                 ; equipment check: track 0 not found
        jr z,si_fail
        cp 0x78                 ; seek on a drive that is not ready
        jr nz,si_next
si_fail:
        inc c
si_next:
        dec e
        jr nz,si_round
si_end:
        ld a,c
        or a
        ret

; MotorOff: the drive's motor off, the controller left running.
MotorOff:
        ld a,0x04
        out (FDC_DOR),a
        ret

; DiscBoot: read the boot sector of drive A and run it. Returns (to the
; prompt) with HL = a message when the disc cannot be started, or after
; the boot program has returned, with HL = 0.
DiscBoot:
        ld a,SYS_FDC_OFF        ; no disc interrupts: everything is polled
        out (P_SYS),a
        ld a,SYS_TC_OFF
        out (P_SYS),a
        xor a
        out (FDC_DOR),a
        ld a,0x04               ; 0 -> 1 on bit 2: the controller resets
        out (FDC_DOR),a
        ld a,0x14               ; motor on, drive 0
        out (FDC_DOR),a
        xor a
        out (FDC_DRR),a
        ld hl,CmdSpecify
        ld b,3
        call FdcSend
        jp c,db_noanswer
        call SenseDrive
        jp c,db_noanswer
        bit 3,a                 ; a fitted drive reports two heads
        ld hl,S_NoDrive
        jp z,db_fail
        ld hl,(V_TICKS)         ; the motor needs a moment
        ld (V_TMP),hl
db_ready:
        call SenseDrive
        jp c,db_noanswer
        bit 5,a
        jr nz,db_isready
        ld hl,(V_TICKS)
        ld de,(V_TMP)
        or a
        sbc hl,de
        ld de,TICKS_PER_S*3/2
        or a
        sbc hl,de
        ld hl,S_NoDisc
        jp nc,db_fail
        ei
        halt
        jr db_ready
db_isready:
        call SenseInterrupts    ; whatever the controller noticed meanwhile
        ld hl,CmdRecalibrate
        ld b,2
        call FdcSend
        jp c,db_noanswer
        ld hl,(V_TICKS)
        ld (V_TMP),hl
db_seek:
        ld bc,FDC_MSR
        in a,(c)
        rra                     ; bit 0: drive 0 still seeking
        jr nc,db_sought
        ld hl,(V_TICKS)
        ld de,(V_TMP)
        or a
        sbc hl,de
        ld de,TICKS_PER_S*2
        or a
        sbc hl,de
        jp nc,db_notrack
        ei
        halt
        jr db_seek
db_sought:
        call SenseInterrupts
        jr nz,db_notrack
        xor a                   ; high density: two tries
        call ReadBoot
        jr nc,db_read
        xor a
        call ReadBoot
        jr nc,db_read
        ld a,2                  ; double density: two tries
        call ReadBoot
        jr nc,db_read
        ld a,2
        call ReadBoot
        jr nc,db_read
        call MotorOff
        ld hl,S_ReadError       ; report the last try's status
        call PrintStr
        ld hl,V_FDCRES
        ld b,3
db_status:
        call PrintSpace
        ld a,(hl)
        call PrintHex8
        inc hl
        djnz db_status
        ld hl,S_ReadError2
        ret
db_read:
        call MotorOff
        ld hl,BOOTSECT          ; the signature...
        ld de,BootSignature
        ld b,8
db_sig:
        ld a,(de)
        cp (hl)
        jr nz,db_notboot
        inc hl
        inc de
        djnz db_sig
        ld hl,BOOTSECT          ; ...and the check byte
        ld bc,512
        ld e,0
db_sum:
        ld a,e
        add a,(hl)
        ld e,a
        inc hl
        dec bc
        ld a,b
        or c
        jr nz,db_sum
        ld a,e
        or a
        jr nz,db_notboot
        ld hl,S_Booting
        call PrintLine
        xor a                   ; A = the drive
        call BOOTENTRY
        call RestBank
        ei
        call FreshLine
        ld hl,S_BootEnded
        ret
db_notboot:
        ld hl,S_NotBoot
        ret
db_notrack:
        ld hl,S_NoTrack0
db_fail:
        push hl
        call MotorOff
        pop hl
        ret
db_noanswer:
        ei
        xor a                   ; hold the controller in reset
        out (FDC_DOR),a
        ld hl,S_NoAnswer
        ret

; ReadBoot: READ DATA of cylinder 0, head 0, sector 1 at data rate A into
; BOOTSECT. C clear when 512 bytes came and the result was good. Every
; byte must be taken within 16 us, so interrupts are off meanwhile.
ReadBoot:
        out (FDC_DRR),a
        di
        ld hl,CmdReadBoot
        ld b,9
        call FdcSend
        jr c,rb_timeout
        ld hl,BOOTSECT
        ld bc,FDC_MSR
rb_wait:
        ld de,0
rb_poll:
        in a,(c)
        bit 7,a
        jr nz,rb_ready
        dec de
        ld a,d
        or e
        jr nz,rb_poll
        jr rb_timeout
rb_ready:
        bit 5,a
        jr z,rb_result          ; the execution phase is over
        ld c,FDC_DATA
        in e,(c)
        ld c,FDC_MSR
        ld a,h
        cp (BOOTSECT+512)/256
        jr nc,rb_wait           ; more than a sector: not kept
        ld (hl),e
        inc hl
        jr rb_wait
rb_result:
        ld (V_FDCCNT),hl
        call FdcResults
        ei
        ret c
        ld hl,(V_FDCCNT)
        ld de,BOOTSECT+512
        or a
        sbc hl,de
        scf
        ret nz                  ; not a whole sector
        ld a,(V_FDCRES)
        and 0xC0
        ret z                   ; normal end (carry clear)
        cp 0x40
        scf
        ret nz
        ld a,(V_FDCRES+1)       ; abnormal only for the end of the track
        cp 0x80
        ret z
        scf
        ret
rb_timeout:
        ei
        xor a                   ; stop whatever the controller was doing
        out (FDC_DOR),a
        ld a,0x14
        out (FDC_DOR),a
        xor a
        ld (V_FDCRES),a
        ld (V_FDCRES+1),a
        ld (V_FDCRES+2),a
        scf
        ret

CmdSpecify:     defb 0x03,0xDF,0x03     ; step 6 ms; no DMA
CmdSenseDrive:  defb 0x04,0x00
CmdRecalibrate: defb 0x07,0x00
CmdReadBoot:    defb 0x46,0x00,0,0,1,2,1,0x1B,0xFF  ; MFM, drive 0, C0 H0 R1 N2, EOT 1
BootSignature:  defm "P16BOOT",1
