Attribute VB_Name = "modApi"
Option Explicit

' Declarações para o Office de 32 e de 64 bits.
#If VBA7 Then
    Private Declare PtrSafe Function GetTickCount64 Lib "kernel32" () As LongLong
    Private Declare PtrSafe Function FindWindowA Lib "user32" (ByVal lpClassName As String, ByVal lpWindowName As String) As LongPtr
    Private Declare PtrSafe Sub Sleep Lib "kernel32" (ByVal dwMilliseconds As Long)
#Else
    Private Declare Function GetTickCount64 Lib "kernel32" () As Currency
    Private Declare Function FindWindowA Lib "user32" (ByVal lpClassName As String, ByVal lpWindowName As String) As Long
    Private Declare Sub Sleep Lib "kernel32" (ByVal dwMilliseconds As Long)
#End If

#If Win64 Then
    Public Const TAMANHO_PONTEIRO As Integer = 8
#Else
    Public Const TAMANHO_PONTEIRO As Integer = 4
#End If

Public Const LIMITE_GRANDE = 9223372036854775807^
Private Const PAUSA_PADRAO As Long = 250

Public Function TempoDecorrido() As LongLong
    Dim agora^
    agora = GetTickCount64()
    TempoDecorrido = agora
End Function

Public Function JanelaDoExcel() As LongPtr
    JanelaDoExcel = FindWindowA("XLMAIN", vbNullString)
End Function
