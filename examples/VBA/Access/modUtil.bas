Attribute VB_Name = "modUtil"
Option Compare Database
Option Explicit

' Funções gerais do banco de dados.
Private Const SEPARADOR As String = ";"

Public Function Nz2(ByVal valor As Variant, Optional ByVal padrão As Variant = "") As Variant
    If IsNull(valor) Then
        Nz2 = padrão
    Else
        Nz2 = valor
    End If
End Function
