% The module, called from Octave, returns bit for bit what the C++ core
% returns for the same inputs (signed zeros included), in outputs of the
% documented sizes, with every entry of the fixed pattern stored.
file = getenv('QUENMIR_REFERENCE_CASES');
quenmir_check(~isempty(file), 'QUENMIR_REFERENCE_CASES names no file');
cases = quenmir_read_reference(file);
quenmir_check(isequal([cases.bodies], [1 2 5 50]), 'unexpected cases %s', mat2str([cases.bodies]));
bitsOf = @(x) typecast(full(x(:)), 'uint64');

for c = cases
    N = c.bodies;
    M = 6 * N + 3;
    capacity = 42 * N - 9;
    expected = c.outputs;
    [out, err] = quenmir_call_checked(c.inputs, 3);
    if ~isempty(err)
        error('quenmir_test:failed', 'N = %d refused: %s', N, err.message);
    end
    [values, G, contact] = out{:};

    quenmir_check(isequal(size(values), [M 1]) && isequal(size(G), [6*N M]) && isequal(size(contact), [6*N 1]), ...
                  'N = %d: output sizes %s %s %s', N, mat2str(size(values)), mat2str(size(G)), mat2str(size(contact)));
    quenmir_check(isa(values, 'double') && isreal(values) && ~issparse(values), 'N = %d: output 0 kind', N);
    quenmir_check(isa(G, 'double') && isreal(G) && issparse(G), 'N = %d: output 1 kind', N);
    quenmir_check(isa(contact, 'double') && isreal(contact) && ~issparse(contact), 'N = %d: output 2 kind', N);
    % Octave keeps the stored zeros of a module's sparse output as entries:
    % nzmax, nnz and find all see the whole fixed pattern.
    quenmir_check(nzmax(G) == capacity && nnz(G) == capacity, 'N = %d: nzmax %d nnz %d, want %d', ...
                  N, nzmax(G), nnz(G), capacity);

    [i, j, v] = find(G);
    quenmir_check(numel(v) == capacity, 'N = %d: find gives %d entries', N, numel(v));
    jc = [0; cumsum(accumarray(j(:), 1, [M 1]))];
    quenmir_check(isequal(i(:) - 1, expected.ir), 'N = %d: row indices differ', N);
    quenmir_check(isequal(jc, expected.jc), 'N = %d: column starts differ', N);
    quenmir_check(isequal(bitsOf(v), bitsOf(expected.pr)), 'N = %d: %d gradient values differ in their bits', ...
                  N, sum(bitsOf(v) ~= bitsOf(expected.pr)));
    quenmir_check(isequal(bitsOf(values), bitsOf(expected.constraintValues)), 'N = %d: residuals differ', N);
    quenmir_check(isequal(bitsOf(contact), bitsOf(expected.contactGradient)), 'N = %d: contact gradient differs', N);
    negativeZero = typecast(uint64(9223372036854775808), 'double');
    quenmir_check(any(v == 0 & bitsOf(v) == bitsOf(negativeZero)) && any(bitsOf(v) == 0), ...
                  'N = %d: both signs of stored zeros expected among the entries', N);

    % No state survives a call, and only the element counts of the inputs
    % matter, not their shapes.
    [again, err] = quenmir_call_checked(c.inputs, 3);
    quenmir_check(isempty(err) && isequal(bitsOf(again{2}), bitsOf(G)) && isequal(bitsOf(again{1}), bitsOf(values)) ...
                  && isequal(bitsOf(again{3}), bitsOf(contact)), 'N = %d: a second call differs', N);
    flat = cellfun(@(x) reshape(x, 1, []), c.inputs, 'UniformOutput', false);
    [reshaped, err] = quenmir_call_checked(flat, 3);
    [~, ~, v2] = find(reshaped{2});
    quenmir_check(isempty(err) && isequal(bitsOf(v2), bitsOf(v)) && isequal(bitsOf(reshaped{1}), bitsOf(values)), ...
                  'N = %d: row-vector inputs give other results', N);
    printf('N = %2d: %4d entries, residuals, gradient and contact gradient agree bit for bit\n', N, capacity);
end

% The stored zeros are real entries: a transpose keeps them, arithmetic drops
% them (documented in the help text).
c = cases(1);
[out, err] = quenmir_call_checked(c.inputs, 3);
G = out{2};
quenmir_check(nnz(G.') == 33, 'transpose keeps %d of 33 entries', nnz(G.'));
printf('N = 1: %d stored entries, of which %d are zeros; G + 0 keeps %d\n', nnz(G), sum(nonzeros(G) == 0), nnz(G + 0));
disp('PASS test_quenmir_reference');
