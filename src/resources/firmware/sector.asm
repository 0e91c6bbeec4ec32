; ==========================================================================
; Sectors of PC-format discs: the disc controller driven sector by sector
; for the file system (fat.asm). Like BOOT, every wait polls with a time
; limit, so a missing drive, an empty drive or a broken disc ends in a
; message, never in a hang.
;
; The drive in use is FS_DRIVE (0 = A, 1 = B). The motor is switched on for
; the first access and off again by the timer interrupt two seconds after
; the last one (IsrTimer). Routines that fail return with carry set and HL
; = a message for PrintDiscMsg ('@' stands for the drive letter, '%' for
; the controller's three status bytes).
; ==========================================================================

; DiscOn: the controller set up, the drive's motor running, the drive
; ready and its head position known. Carry and HL = message on failure.
DiscOn:
        ld a,1
        ld (V_DISCBUSY),a
        ld (V_KBNOREP),a        ; the key held now does not repeat (keyboard.asm)
        ld a,SYS_FDC_OFF        ; no disc interrupts: everything is polled
        out (P_SYS),a
        ld a,(V_FDCUP)
        or a
        jr nz,don_up
        ld a,SYS_TC_OFF
        out (P_SYS),a
        xor a
        out (FDC_DOR),a
        ld a,0x04               ; 0 -> 1 on bit 2: the controller resets
        out (FDC_DOR),a
        ld a,0xFF
        ld (V_CYL),a            ; where the heads are is not known
        ld (V_CYL+1),a
        xor a
        ld (V_MOTORON),a
        ld hl,CmdSpecify
        ld b,3
        call FdcSend
        jp c,don_noanswer
        ld a,1
        ld (V_FDCUP),a
don_up:
        ld a,(FS_DRIVE)
        or 0x14                 ; motor on, not in reset, the drive selected
        out (FDC_DOR),a
        ld a,(V_MOTORON)
        or a
        jr nz,don_sense
        ld a,1
        ld (V_MOTORON),a
        ld hl,(V_TICKS)         ; the motor needs a moment
        ld (V_MOTORT),hl
don_sense:
        call SenseFsDrive
        jp c,don_noanswer
        bit 3,a                 ; a fitted drive reports two heads
        ld hl,S_FsNoDrive
        scf
        ret z
        bit 5,a
        jr nz,don_ready
        ld hl,(V_TICKS)
        ld de,(V_MOTORT)
        or a
        sbc hl,de
        ld de,TICKS_PER_S*3/2
        or a
        sbc hl,de
        ld hl,S_FsNoDisc
        ccf
        ret c
        ei
        halt
        jr don_sense
don_ready:
        ld hl,(V_TICKS)
        ld (V_MOTORT),hl
        call CylPtr
        ld a,(hl)
        inc a
        jr z,don_recal
        or a                    ; the head's cylinder is known
        ret
don_recal:
        call SenseInterrupts    ; whatever the controller noticed meanwhile
        ld a,0x07               ; RECALIBRATE
        call FdcOut
        jr c,don_noanswer
        ld a,(FS_DRIVE)
        call FdcOut
        jr c,don_noanswer
        call WaitSeek
        ld hl,S_FsNoTrack0
        ret c
        call CylPtr
        ld (hl),0
        or a
        ret
don_noanswer:
        xor a
        ld (V_FDCUP),a
        ld (V_MOTORON),a
        out (FDC_DOR),a         ; hold the controller in reset
        ld hl,S_FsNoAnswer
        scf
        ret

; DiscDone: the end of an access: the motor runs on for two seconds.
DiscDone:
        ld hl,(V_TICKS)
        ld (V_MOTORT),hl
        xor a
        ld (V_DISCBUSY),a
        ret

; SenseFsDrive: A = ST3 of the drive in use. Carry on timeout.
SenseFsDrive:
        ld a,0x04
        call FdcOut
        ret c
        ld a,(FS_DRIVE)
        call FdcOut
        ret c
        jp FdcIn

; CylPtr: HL = the place that keeps the cylinder of the drive in use.
CylPtr:
        ld hl,V_CYL
        ld a,(FS_DRIVE)
        add a,l
        ld l,a
        ret

; WaitSeek: until the drive in use has ended its seek (2 s at most) and
; the controller said how. Carry when it failed or took too long.
WaitSeek:
        ld hl,(V_TICKS)
        ld (V_SEEKT),hl
ws_poll:
        ld bc,FDC_MSR
        in a,(c)
        ld c,a
        ld a,(FS_DRIVE)
        inc a
        and c                   ; drive 0: bit 0, drive 1: bit 1
        jr z,ws_done
        ld hl,(V_TICKS)
        ld de,(V_SEEKT)
        or a
        sbc hl,de
        ld de,TICKS_PER_S*2
        or a
        sbc hl,de
        ccf
        ret c
        ei
        halt
        jr ws_poll
ws_done:
        call SenseInterrupts
        ret z
        scf
        ret

; SeekTo: the head of the drive in use to cylinder A. Carry and HL =
; message on failure.
SeekTo:
        ld c,a
        call CylPtr
        ld a,(hl)
        cp c
        ret z
        ld (hl),0xFF            ; not known until the seek has ended
        push hl
        push bc
        call SenseInterrupts
        ld a,0x0F               ; SEEK
        call FdcOut
        pop bc
        jr c,st_fail
        ld a,(FS_DRIVE)
        call FdcOut
        jr c,st_fail
        ld a,c
        call FdcOut
        jr c,st_fail
        push bc
        call WaitSeek
        pop bc
        pop hl
        jr c,st_noseek
        ld (hl),c
        ret
st_fail:
        pop hl
st_noseek:
        ld hl,S_FsNoSeek
        scf
        ret

; LbaToChs: sector HL of the disc (from 0) as cylinder, head and sector
; (V_SECC, V_SECH, V_SECR) of the disc in use.
LbaToChs:
        ld a,(FS_SPT)
        call Div16by8           ; HL = track, A = sector in the track
        inc a
        ld (V_SECR),a
        ld a,(FS_HEADS)
        call Div16by8           ; HL = cylinder, A = head
        ld (V_SECH),a
        ld a,l
        ld (V_SECC),a
        ret

; Div16by8: HL = HL / A, A = the remainder. Clobbers BC.
Div16by8:
        ld c,a
        xor a
        ld b,16
d168_bit:
        add hl,hl
        rla
        jr c,d168_sub           ; (remainders stay below 256 for divisors < 128)
        cp c
        jr c,d168_next
d168_sub:
        sub c
        inc l
d168_next:
        djnz d168_bit
        ret

; ReadLba / WriteLba: sector HL of the disc in use to or from the 512
; bytes at DE. Three tries; carry and HL = message on failure. Keep DE,
; and HL when they succeed.
ReadLba:
        ld a,0x46               ; READ DATA, MFM
        jr rwl_go
WriteLba:
        ld a,0x45               ; WRITE DATA, MFM
rwl_go:
        ld (V_XCMD),a
        ld (V_LBA),hl
        ld (V_XBUF),de
        call DiscOn
        jr c,rwl_end
        ld hl,(V_LBA)
        call LbaToChs
        ld a,3
        ld (V_TRIES),a
rwl_try:
        ld a,(V_SECC)
        call SeekTo
        jr c,rwl_fail
        call XferSector
        jr nc,rwl_end
        ld a,(V_FDCRES+1)
        and 0x02                ; not writable: no use trying again
        jr nz,rwl_protected
        call CylPtr             ; look for track 0 again before the next try
        ld (hl),0xFF
        call DiscOn
        jr c,rwl_end
rwl_fail:
        ld hl,V_TRIES
        dec (hl)
        jr nz,rwl_try
        ld hl,S_FsReadErr
        ld a,(V_XCMD)
        cp 0x46
        jr z,rwl_msg
        ld hl,S_FsWriteErr
rwl_msg:
        scf
rwl_end:
        push af
        ld de,(V_TICKS)
        ld (V_MOTORT),de
        xor a
        ld (V_DISCBUSY),a
        ld de,(V_XBUF)
        pop af
        ret c
        ld hl,(V_LBA)           ; done: HL and DE as they came
        ret
rwl_protected:
        ld hl,S_FsProtected
        scf
        jr rwl_end

; XferSector: one READ DATA or WRITE DATA (V_XCMD) of V_SECC/H/R with the
; 512 bytes at V_XBUF. Every byte must be moved within 16 us, so
; interrupts are off meanwhile. Carry when it failed.
XferSector:
        ld a,(FS_RATE)
        out (FDC_DRR),a
        ld hl,V_XCMDBYTES       ; the nine command bytes
        ld a,(V_XCMD)
        ld (hl),a
        inc hl
        ld a,(V_SECH)
        add a,a
        add a,a
        ld c,a
        ld a,(FS_DRIVE)
        or c
        ld (hl),a               ; head and drive
        inc hl
        ld a,(V_SECC)
        ld (hl),a
        inc hl
        ld a,(V_SECH)
        ld (hl),a
        inc hl
        ld a,(V_SECR)
        ld (hl),a
        inc hl
        ld (hl),2               ; 512 bytes
        inc hl
        ld (hl),a               ; this sector is the last
        inc hl
        ld (hl),0x1B
        inc hl
        ld (hl),0xFF
        ld de,(V_XBUF)
        ld a,d
        add a,2
        ld (V_XENDH),a          ; (the buffers start at multiples of 256)
        di
        ld hl,V_XCMDBYTES
        ld b,9
        call FdcSend
        jr c,xs_timeout
        ex de,hl                ; HL = the data
        ld a,(V_XCMD)
        cp 0x45
        jr z,xs_write
        ld bc,FDC_MSR
xs_rwait:
        ld de,0
xs_rpoll:
        in a,(c)
        jp m,xs_rready
        dec de
        ld a,d
        or e
        jr nz,xs_rpoll
        jr xs_timeout
xs_rready:
        and 0x20
        jr z,xs_result          ; the execution phase is over
        ld c,FDC_DATA
        in e,(c)
        ld c,FDC_MSR
        ld a,(V_XENDH)
        cp h
        jr z,xs_rwait           ; more than a sector: not kept
        ld (hl),e
        inc hl
        jr xs_rwait
xs_write:
        ld bc,FDC_MSR
xs_wwait:
        ld de,0
xs_wpoll:
        in a,(c)
        jp m,xs_wready
        dec de
        ld a,d
        or e
        jr nz,xs_wpoll
        jr xs_timeout
xs_wready:
        and 0x20
        jr z,xs_result
        ld a,(V_XENDH)
        cp h
        ld a,0
        jr z,xs_wpad            ; more than a sector: zeros
        ld a,(hl)
        inc hl
xs_wpad:
        ld c,FDC_DATA
        out (c),a
        ld c,FDC_MSR
        jr xs_wwait
xs_result:
        ld (V_FDCCNT),hl
        call FdcResults
        ei
        ret c
        ld a,(V_FDCRES)
        and 0xC0
        jr z,xs_counted         ; normal end
        cp 0x40
        scf
        ret nz
        ld a,(V_FDCRES+1)       ; abnormal only for the end of the track
        cp 0x80
        scf
        ret nz
xs_counted:
        ld hl,(V_FDCCNT)        ; a whole sector moved?
        ld a,(V_XENDH)
        cp h
        ret z
        scf
        ret
xs_timeout:
        ei
        xor a                   ; stop whatever the controller was doing
        ld (V_FDCUP),a
        ld (V_FDCRES),a
        ld (V_FDCRES+1),a
        ld (V_FDCRES+2),a
        ld a,(FS_DRIVE)
        or 0x14
        out (FDC_DOR),a         ; (reset: set up again at the next access)
        scf
        ret

; FormatTrack: FORMAT TRACK of cylinder V_SECC, head V_SECH: 18 sectors of
; 512 bytes filled with 0. Carry when it failed.
FormatTrack:
        xor a
        out (FDC_DRR),a         ; 500 kbit/s: a high-density disc
        ld hl,V_XCMDBYTES
        ld (hl),0x4D            ; FORMAT TRACK, MFM
        inc hl
        ld a,(V_SECH)
        add a,a
        add a,a
        ld c,a
        ld a,(FS_DRIVE)
        or c
        ld (hl),a               ; head and drive
        inc hl
        ld (hl),2
        inc hl
        ld (hl),18
        inc hl
        ld (hl),0x54
        inc hl
        ld (hl),0
        di
        ld hl,V_XCMDBYTES
        ld b,6
        call FdcSend
        jr c,xs_timeout
        ld e,1                  ; the next sector's number
        ld d,0                  ; byte of its identity (0-3)
        ld bc,FDC_MSR
ft_wait:
        push de
        ld de,0
ft_poll:
        in a,(c)
        jp m,ft_ready
        dec de
        ld a,d
        or e
        jr nz,ft_poll
        pop de
        jr xs_timeout
ft_ready:
        pop de
        and 0x20
        jr z,ft_result
        ld a,d                  ; C, H, R, N
        or a
        ld a,(V_SECC)
        jr z,ft_byte
        dec d
        ld a,(V_SECH)
        jr z,ft_byte1
        dec d
        ld a,e
        jr z,ft_byte2
        ld a,2                  ; N
        inc e
        ld d,0
        jr ft_out
ft_byte2:
        ld d,3
        jr ft_out
ft_byte1:
        ld d,2
        jr ft_out
ft_byte:
        ld d,1
ft_out:
        ld c,FDC_DATA
        out (c),a
        ld c,FDC_MSR
        jr ft_wait
ft_result:
        call FdcResults
        ei
        ret c
        ld a,(V_FDCRES)
        and 0xC0
        ret z
        scf
        ret

; PrintDiscMsg: the message at HL on a line of its own: '@' is the drive's
; letter (FS_DRIVE), '%' the status bytes of the controller's last result.
PrintDiscMsg:
        call FreshLine
        call PrintDiscText
        jp NewLine
; PrintDiscText: the same without the line.
PrintDiscText:
pdm_next:
        ld a,(hl)
        inc hl
        or a
        ret z
        cp '@'
        jr nz,pdm_pct
        ld a,(FS_DRIVE)
        add a,'A'
        jr pdm_put
pdm_pct:
        cp '%'
        jr nz,pdm_put
        push hl
        ld hl,V_FDCRES
        ld b,3
pdm_status:
        call PrintSpace
        ld a,(hl)
        call PrintHex8
        inc hl
        djnz pdm_status
        pop hl
        jr pdm_next
pdm_put:
        call PutChar
        jr pdm_next
