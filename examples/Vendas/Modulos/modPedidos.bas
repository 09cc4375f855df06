Attribute VB_Name = "modPedidos"
'==========================================================================
' Módulo     : modPedidos
' Descrição  : cálculo, gravação e impressão dos pedidos de venda
'==========================================================================
Option Explicit

Private Const COR_ALERTA As Long = &HC0&
Private Const STATUS_ABERTO As String = "A"
Private Const STATUS_FECHADO As String = "F"
Private m_curTotalPedido As Currency
Dim m_iQtdItens As Integer

Private Type tpItemPedido
    CodProduto As Long
    Quantidade As Double
    PrecoUnitario As Currency
End Type

Private m_aItens() As tpItemPedido

'--------------------------------------------------------------------------
' Rotina   : fCalcularDesconto
' Objetivo : desconto por faixa de valor; nunca acima do máximo permitido
'--------------------------------------------------------------------------
Public Function fCalcularDesconto(ByVal curValor As Currency, _
                                  ByVal sTipoCliente As String) As Currency
    Dim dblPerc As Double
    Const TAXA_ANTIGA As Double = 0.05

    qvPUSH "modPedidos", "fCalcularDesconto", 0
    On Error GoTo TrataErro

    Select Case sTipoCliente
        ' A = atacado, V = varejo, F = funcionário
        Case "A"
            If curValor > 10000 Then
                dblPerc = 0.1
            ElseIf curValor > 5000 Then
                dblPerc = 0.07
            Else
                dblPerc = 0.05
            End If
        Case "F"
            dblPerc = PERC_DESCONTO_MAXIMO
        Case Else
            dblPerc = 0
    End Select

    If dblPerc > PERC_DESCONTO_MAXIMO Then dblPerc = PERC_DESCONTO_MAXIMO
    fCalcularDesconto = Round(curValor * dblPerc, 2)

Saida:
    qvPOP "modPedidos", "fCalcularDesconto", ""
    Exit Function
TrataErro:
    pTratarErro "modPedidos", "fCalcularDesconto", Err.Number, Err.Description
    Resume Saida
End Function

Public Sub pAdicionarItem(ByVal lCodProduto As Long, ByVal dblQtd As Double, _
                          ByVal curPreco As Currency)
    qvPUSH "modPedidos", "pAdicionarItem", 0
    If m_iQtdItens >= MAX_ITENS Then
        Err.Raise vbObjectError + 2001, "modPedidos", "O pedido já tem o número máximo de itens."
    End If
    m_iQtdItens = m_iQtdItens + 1
    ReDim Preserve m_aItens(1 To m_iQtdItens)
    With m_aItens(m_iQtdItens)
        .CodProduto = lCodProduto
        .Quantidade = dblQtd
        .PrecoUnitario = curPreco
    End With
    qvPOP "modPedidos", "pAdicionarItem", ""
End Sub

'--------------------------------------------------------------------------
' Rotina   : pGravarPedido
' Objetivo : grava o cabeçalho e os itens do pedido numa só transação
'--------------------------------------------------------------------------
Public Sub pGravarPedido(ByVal lNumPedido As Long, ByVal oCliente As clsCliente)
    Dim sSQL As String
    Dim i As Integer
    Dim bTransacao As Boolean

    qvPUSH "modPedidos", "pGravarPedido", 0
    On Error GoTo TrataErro

    If m_iQtdItens = 0 Then
        MsgBox "O pedido não tem itens.", vbExclamation, TITULO_SISTEMA
        GoTo Saida
    End If

    g_oConexao.BeginTrans
    bTransacao = True

    sSQL = "INSERT INTO tbPedidos (NumPedido, CodCliente, CodEmpresa, Situacao, Total, Usuario) " & _
           "VALUES (" & lNumPedido & ", " & oCliente.Codigo & ", " & g_lCodEmpresa & ", " & _
           "'" & STATUS_ABERTO & "', " & Str$(m_curTotalPedido) & ", " & _
           "'" & g_sUsuario & "')"
    g_oConexao.Execute sSQL

    ' Grava os itens, um a um
    For i = 1 To m_iQtdItens
        With m_aItens(i)
            sSQL = "INSERT INTO tbItensPedido (NumPedido, CodProduto, Quantidade, Preco) " & _
                   "VALUES (" & lNumPedido & ", " & .CodProduto & ", " & _
                   Str$(.Quantidade) & ", " & Str$(.PrecoUnitario) & ")"
        End With
        g_oConexao.Execute sSQL
    Next i

    g_oConexao.CommitTrans
    bTransacao = False

Saida:
    qvPOP "modPedidos", "pCalcularTotal", ""
    Exit Sub
TrataErro:
    If bTransacao Then g_oConexao.RollbackTrans
    pTratarErro "modPedidos", "pGravarPedido", Err.Number, Err.Description
    Resume Saida
End Sub

Public Sub pCalcularTotal()
10        Dim i As Integer
20        Dim curSubtotal As Currency

30        qvPUSH "modPedidos", "pCalcularTotal", 0
40        m_curTotalPedido = 0
50        i = 1
60        Do While i <= m_iQtdItens
70            curSubtotal = m_aItens(i).Quantidade * m_aItens(i).PrecoUnitario
80            m_curTotalPedido = m_curTotalPedido + curSubtotal
90            i = i + 1
100       Loop
110       qvPOP "modPedidos", "pCalcularTotal", ""
End Sub

Public Sub pImprimirPedido(ByVal lNumPedido As Long)
    Dim rs As ADODB.Recordset
    Dim iLinha As Integer

    qvPUSH "modPedidos", "pImprimirPedido", 0
    Set rs = g_oConexao.Execute("SELECT CodProduto, Quantidade, Preco " & _
                                "  FROM tbItensPedido " & _
                                " WHERE NumPedido = " & lNumPedido)
    If rs.EOF Then ' pedido sem itens: nada a imprimir
        MsgBox "O pedido nº " & lNumPedido & " não tem itens.", vbInformation, TITULO_SISTEMA
    Else
        Printer.Print TITULO_SISTEMA
        Printer.Print "Pedido nº " & lNumPedido
        While Not rs.EOF
            iLinha = iLinha + 1
            Printer.Print iLinha; Tab(8); rs!CodProduto; Tab(20); rs!Quantidade; _
                          Tab(32); fFormatarValor(rs!Preco)
            rs.MoveNext
        Wend
        Printer.EndDoc
    End If
    rs.Close
End Sub

Public Function fFecharPedido(ByVal lNumPedido As Long) As Boolean
    Dim sSituacao As String

    qvPUSH "modPedidos", "fFecharPedido", 0
    sSituacao = fSituacaoPedido(lNumPedido)
    If sSituacao = STATUS_ABERTO And _
       m_curTotalPedido > 0 Then
        g_oConexao.Execute "UPDATE tbPedidos SET Situacao = '" & STATUS_FECHADO & _
                           "' WHERE NumPedido = " & lNumPedido
        fFecharPedido = True
    ElseIf sSituacao = STATUS_FECHADO Then ' já fechado por outro usuário
        fFecharPedido = True
    Else
        fFecharPedido = False
    End If
    qvPOP "MODPEDIDOS", "fFecharPedido", ""
End Function ' fFecharPedido

Private Function fSituacaoPedido(ByVal lNumPedido As Long) As String
    Dim rs As ADODB.Recordset
    Dim iTentativas As Integer

    qvPUSH "modPedidos", "fSituacaoPedido", 0
    Rem Lê a situação até três vezes: o registro pode estar bloqueado
    Do
        iTentativas = iTentativas + 1
        Set rs = g_oConexao.Execute("SELECT Situacao FROM tbPedidos WHERE NumPedido = " & lNumPedido)
        If Not rs.EOF Then fSituacaoPedido = rs!Situacao
        rs.Close
    Loop Until fSituacaoPedido <> "" Or iTentativas >= 3
    qvPOP "modPedidos", "fSituacaoPedido", ""
End Function
